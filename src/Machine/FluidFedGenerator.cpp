/*
 * Moves fluid into and energy out of the generator's two stores, each bounded by its amount or
 * capacity, and keeps the working flag in the block's meta.
 */
#include "Machine/FluidFedGenerator.h"

#include "Machine/Amounts.h"
#include "Machine/ItemSides.h"
#include "Machine/Sides.h"

FluidFedGenerator::FluidFedGenerator(LocalWorld& world, int x, int y, int z, int slotCount, const char* fluid,
                                     int32_t fluidCapacity)
    : InventoryMachine(world, x, y, z, slotCount), fluid(fluid), fluidCapacity(fluidCapacity) {}

bool FluidFedGenerator::canConnectFluidPipe(int side) { return side == sides::above; }

int FluidFedGenerator::pushFluid(int side, std::string pushed, int amount) {
    // A removed machine neither takes fluid nor gives energy.
    if (removed || side != sides::above || pushed != fluid) return 0;
    return putIntoStore(fluidLevel, fluidCapacity, amount);
}

bool FluidFedGenerator::canConnectElectricWire(int side) { return side == getOutputSide(); }

int FluidFedGenerator::drainEnergy(int side, int amount) {
    if (removed || side != getOutputSide()) return 0;
    return takeFromStore(storedEnergy, amount);
}

void FluidFedGenerator::fillFrom(ItemStack& slot) {
    if (const IFluidContainingItem* container = fluidItemOf(slot)) {
        // Asks for at most the free space, so the level stays within the capacity.
        fluidLevel += container->pullFluid(slot, fluid, fluidCapacity - fluidLevel);
    }
}

void FluidFedGenerator::showWorking(bool working) {
    const uint8_t meta = readMeta();
    // Bits 0-1 hold the output side and are kept. For example, meta 6 (side 2, working) going idle
    // becomes 2.
    const uint8_t newMeta = uint8_t((meta & 3) | (working ? 4 : 0));
    if (newMeta != meta) writeMeta(newMeta);
}

void FluidFedGenerator::rechargeInto(ItemStack& slot) {
    // Only what the item accepted leaves the store.
    if (const IEnergyContainingItem* item = energyItemOf(slot)) storedEnergy -= item->pushEnergy(slot, storedEnergy);
}
