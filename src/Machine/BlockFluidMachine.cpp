#include "Machine/BlockFluidMachine.h"

#include <algorithm>

#include "Block/FluidBlock.h"
#include "Machine/Sides.h"
#include "World/LocalWorld.h"

std::string BlockFluidMachine::getDefaultFluidToPull(int side) { return side == sides::above ? fluidName : ""; }

int BlockFluidMachine::pullFluid(int side, std::string, int amount) {
    if (side != sides::above || amount <= 0) return 0;
    // The view may outlive an earlier pull that emptied the cell: what stands
    // there now decides, so an emptied cell gives nothing more.
    const auto* block = dynamic_cast<const FluidBlock*>(world.getBlockAt(x, y, z));
    if (block == nullptr || block->fluidName != fluidName) return 0;
    const int level = world.getBlockMeta(x, y, z);
    const int taken = std::min(level + 1, amount);
    if (taken == level + 1) world.setBlockAt(x, y, z, 0, 0, true);
    else world.setBlockMeta(x, y, z, uint8_t(level - taken), true);
    return taken;
}
