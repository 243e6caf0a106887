/*
 * Runs the steam generator each tick. It takes water from the container in its slot, refuels and
 * burns, and heats and cools the boiler. It then updates the working bit, converts water into
 * energy and recharges the item in its recharge slot.
 */
#include "Machine/MSteamGenerator.h"

#include <algorithm>

#include "Machine/Burning.h"
#include "Machine/FluidNames.h"
#include "Machine/MachineState.h"

MSteamGenerator::MSteamGenerator(LocalWorld& world, int x, int y, int z, const uint8_t* data, uint64_t length)
    : FluidFedGenerator(world, x, y, z, 3, fluids::water, waterCapacity) {
    MachineStateReader(data, length)
        .slots(slots)
        .field(temperature)
        .field(fluidLevel)
        .field(fuelCurrent)
        .field(fuelBatch)
        .field(storedEnergy);
    fluidLevel = clampRead(fluidLevel, 0, waterCapacity);
    storedEnergy = clampRead(storedEnergy, 0, energyCapacity);
}

void MSteamGenerator::serializeState(Bytes& out) {
    serializeInto(out, slots, temperature, fluidLevel, fuelCurrent, fuelBatch, storedEnergy);
}

void MSteamGenerator::update() {
    fillFrom(waterSlot());
    refuel(fuelSlot(), fuelCurrent, fuelBatch);
    const bool burning = burnOneTick(fuelCurrent);
    if (burning) temperature += heatPerTick;
    coolDown(temperature, 0.01f);
    showWorking(burning || temperature >= 1000);

    // Steam made while the store is full is lost.
    const int steam = int(std::min<uint32_t>(temperature / 1000, uint32_t(fluidLevel)));
    // Example: at 3500 K with 10 ml of water, steam is 3, so 3 ml go and at most 3 J are stored.
    fluidLevel -= steam;
    storedEnergy += std::min(steam, energyCapacity - storedEnergy);

    rechargeInto(rechargeSlot());
}
