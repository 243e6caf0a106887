#pragma once
// The fire shared by the fuel-fired machines (steam generator, pots): one
// fuel item at a time from the fuel slot, burning one tick of its fuel amount
// per tick, and a temperature that falls each tick by a fraction of itself.
#include <cstdint>

class ItemStack;

// When nothing burns and the fuel slot holds fuel, takes one item and sets
// both counters to its fuel amount (an item of amount 0 is used up without
// burning).
void refuel(ItemStack& fuelSlot, uint32_t& fuelCurrent, uint32_t& fuelBatch);

// Burns one tick when fuel is left; true when it did.
inline bool burnOneTick(uint32_t& fuelCurrent) {
    if (fuelCurrent == 0) return false;
    --fuelCurrent;
    return true;
}

// Lowers the temperature by temperature × factor (single precision,
// truncated), at least 1 K while it is above 0.
inline void coolDown(uint32_t& temperature, float factor) {
    if (temperature == 0) return;
    const auto loss = uint32_t(float(temperature) * factor);
    temperature -= loss == 0 ? 1 : loss;
}
