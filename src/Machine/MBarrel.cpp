/*
 * Runs the barrel's fluid store. The fluid name and amount are shared by the top-face pipe calls
 * and the two slot containers in update. Any fluid, whichever way it arrives, must pass
 * canStoreFluid before it can become the barrel's fluid. After that, only that name moves in or
 * out.
 */
#include "Machine/MBarrel.h"

#include "Block/FluidMachineBlocks.h"
#include "Machine/Amounts.h"
#include "Machine/ItemSides.h"
#include "Machine/MachineState.h"
#include "Machine/Sides.h"
#include "World/Fluid.h"
#include "World/LocalWorld.h"

MBarrel::MBarrel(LocalWorld& world, int x, int y, int z, const uint8_t* data, uint64_t length)
    : InventoryMachine(world, x, y, z, 2) {
    // An unregistered name also zeroes the amount, so no fluid is kept without a name.
    MachineStateReader(data, length).slots(slots).field(fluidName).field(fluidAmount);
    if (fluidRegistry.getFluidByName(fluidName) == nullptr) {
        fluidName.clear();
        fluidAmount = 0;
    }
    fluidAmount = clampRead(fluidAmount, 0, capacity);
}

void MBarrel::serializeState(Bytes& out) { serializeInto(out, slots, fluidName, fluidAmount); }

bool MBarrel::canStoreFluid(const std::string& fluid) const {
    const Fluid* kind = fluidRegistry.getFluidByName(fluid);
    if (kind == nullptr) return false;
    const auto* barrel = dynamic_cast<const Barrel*>(world.getBlockAt(x, y, z));
    // Reads the block now at the barrel's cell. If that block is not a Barrel, nothing is
    // storable. A block tier equal to the fluid's barrel tier is enough.
    return barrel != nullptr && int(barrel->tier) >= int(kind->barrelTier);
}

bool MBarrel::canConnectFluidPipe(int side) { return side == sides::above; }

// Pipes pulling from the top get the barrel's own fluid by default. Every other side gets no
// fluid.
std::string MBarrel::getDefaultFluidToPull(int side) { return side == sides::above ? fluidName : ""; }

int MBarrel::pullFluid(int side, std::string fluid, int amount) {
    if (removed || side != sides::above || fluidName.empty() || fluid != fluidName) return 0;
    return takeFromStore(fluidAmount, amount);
}

int MBarrel::pushFluid(int side, std::string fluid, int amount) {
    if (removed || side != sides::above || !canStoreFluid(fluid)) return 0;
    // The first pushed fluid that passes canStoreFluid becomes the barrel's fluid. Later pushes
    // must match it.
    if (fluidName.empty()) fluidName = fluid;
    if (fluid != fluidName) return 0;
    return putIntoStore(fluidAmount, capacity, amount);
}

void MBarrel::update() {
    if (const IFluidContainingItem* container = fluidItemOf(fillingSlot())) {
        // An empty container offers "": the barrel then keeps waiting for a
        // fluid instead of choosing none.
        if (fluidName.empty()) {
            std::string offered = container->getFluidName(fillingSlot());
            if (canStoreFluid(offered)) fluidName = std::move(offered);
        }
        if (!fluidName.empty()) {
            // Asks only for the free room. At 99000 ml, at most 1000 ml is pulled.
            fluidAmount += container->pullFluid(fillingSlot(), fluidName, capacity - fluidAmount);
        }
    }
    if (fluidName.empty()) return;
    if (const IFluidContainingItem* container = fluidItemOf(emptyingSlot())) {
        // Offers the whole amount and subtracts what the container accepted.
        fluidAmount -= container->pushFluid(emptyingSlot(), fluidName, fluidAmount);
    }
}
