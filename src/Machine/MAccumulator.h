#pragma once
// The accumulator ("main:accumulator"): stores up to 100000 J. Energy comes in
// through its input side (the whole meta byte, 0 to 5) from the electric
// neighbour there and from a battery in its input slot; it goes out to
// whoever drains any other face, and into the item in its output slot.
//
// State bytes: u32 slot count (2) and the stacks, then i32 energy.
#include "Machine/IElectricMachine.h"
#include "Machine/InventoryMachine.h"

class MAccumulator final : public InventoryMachine, public IElectricMachine {
public:
    static constexpr int capacity = 100000;

    MAccumulator(LocalWorld& world, int x, int y, int z, const uint8_t* data, uint64_t length);

    void update() override;
    void serializeState(Bytes& out) override;

    bool canConnectElectricWire(int) override { return true; }
    // Nothing through the input side; otherwise up to the stored energy.
    int drainEnergy(int side, int amount) override;

    int getEnergy() const { return energy; }
    int getInputSide() const { return readMeta(); }
    ItemStack& inputSlot() { return slots[0]; }
    ItemStack& outputSlot() { return slots[1]; }

private:
    int32_t energy = 0;
};
