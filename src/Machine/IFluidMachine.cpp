/*
 * Resolves a cell into its fluid neighbour by checking for a pipe, a fluid block and a machine in
 * that order. It also supplies the default of offering and moving nothing.
 */
#include "Machine/IFluidMachine.h"

#include "Block/FluidBlock.h"
#include "Machine/BlockFluidMachine.h"
#include "Machine/FluidWalker.h"
#include "Machine/Machine.h"
#include "World/Chunk.h"
#include "World/LocalWorld.h"

std::string IFluidMachine::getDefaultFluidToPull(int) { return ""; }

int IFluidMachine::pullFluid(int, std::string, int) { return 0; }

int IFluidMachine::pushFluid(int, std::string, int) { return 0; }

std::shared_ptr<IFluidMachine> IFluidMachine::at(LocalWorld& world, int x, int y, int z) {
    const Block* block = world.getBlockAt(x, y, z);
    // Pipes are tested before the chunk, since the walker's readiness covers the chunks it
    // crosses.
    if (block->name == FluidWalker::pipeBlockName) {
        // The cell holds the pipe, so its id is the pipe's id in this world.
        auto walker = std::make_shared<FluidWalker>(world, FluidWalker::networkReach, world.getBlockIdAt(x, y, z));
        walker->performWalk(x, y, z);
        if (!walker->isReady()) return nullptr;
        return walker;
    }
    std::shared_ptr<Chunk> chunk = world.getChunk(x & ~15, y & ~15, z & ~15, false, false);
    if (!chunk || chunk->isLoading()) return nullptr;
    // A fluid block gets a fresh view that reads the cell's level on each pull.
    if (const auto* fluidBlock = dynamic_cast<const FluidBlock*>(block)) {
        return std::make_shared<BlockFluidMachine>(world, fluidBlock->fluidName, x, y, z);
    }
    std::shared_ptr<Machine> machine = world.getMachine(x, y, z);
    // The aliasing pointer keeps the machine alive while the caller holds its fluid side.
    if (auto* fluid = machine ? machine->fluidSide() : nullptr) {
        return std::shared_ptr<IFluidMachine>(std::move(machine), fluid);
    }
    return std::make_shared<DummyFluidMachine>();
}
