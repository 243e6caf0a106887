#include "Machine/MSteamGenerator.h"

#include <algorithm>

#include "Machine/Amounts.h"
#include "Machine/Burning.h"
#include "Machine/FluidNames.h"
#include "Machine/ItemSides.h"
#include "Machine/MachineState.h"
#include "Machine/Sides.h"

MSteamGenerator::MSteamGenerator(LocalWorld& world, int x, int y, int z, const uint8_t* data, uint64_t length)
    : InventoryMachine(world, x, y, z, 3) {
    MachineStateReader(data, length)
        .slots(slots)
        .field(temperature)
        .field(water)
        .field(fuelCurrent)
        .field(fuelBatch)
        .field(storedEnergy);
    water = clampRead(water, 0, waterCapacity);
    storedEnergy = clampRead(storedEnergy, 0, energyCapacity);
}

void MSteamGenerator::serializeState(Bytes& out) {
    serializeInto(out, slots, temperature, water, fuelCurrent, fuelBatch, storedEnergy);
}

bool MSteamGenerator::canConnectFluidPipe(int side) { return side == sides::above; }

int MSteamGenerator::pushFluid(int side, std::string fluid, int amount) {
    if (removed || side != sides::above || fluid != fluids::water) return 0;
    return putIntoStore(water, waterCapacity, amount);
}

bool MSteamGenerator::canConnectElectricWire(int side) { return side == getOutputSide(); }

int MSteamGenerator::drainEnergy(int side, int amount) {
    if (removed || side != getOutputSide()) return 0;
    return takeFromStore(storedEnergy, amount);
}

void MSteamGenerator::update() {
    if (const IFluidContainingItem* container = fluidItemOf(waterSlot())) {
        water += container->pullFluid(waterSlot(), fluids::water, waterCapacity - water);
    }
    refuel(fuelSlot(), fuelCurrent, fuelBatch);
    const bool burning = burnOneTick(fuelCurrent);
    if (burning) temperature += heatPerTick;
    coolDown(temperature, 0.01f);

    const uint8_t meta = readMeta();
    const uint8_t newMeta = uint8_t((meta & 3) | (burning || temperature >= 1000 ? 4 : 0));
    if (newMeta != meta) writeMeta(newMeta);

    // Steam made while the store is full is lost.
    const int steam = int(std::min<uint32_t>(temperature / 1000, uint32_t(water)));
    water -= steam;
    storedEnergy += std::min(steam, energyCapacity - storedEnergy);

    if (const IEnergyContainingItem* item = energyItemOf(rechargeSlot())) {
        storedEnergy -= item->pushEnergy(rechargeSlot(), storedEnergy);
    }
}
