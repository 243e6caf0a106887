/*
 * Resolves a cell into its electric neighbour and supplies the default of draining nothing.
 */
#include "Machine/IElectricMachine.h"

#include "Block/Block.h"
#include "Machine/ElectricWalker.h"
#include "Machine/Machine.h"
#include "World/Chunk.h"
#include "World/LocalWorld.h"

int IElectricMachine::drainEnergy(int, int) { return 0; }

std::shared_ptr<IElectricMachine> IElectricMachine::getDummy() { return std::make_shared<DummyElectricMachine>(); }

std::shared_ptr<IElectricMachine> IElectricMachine::at(LocalWorld& world, int x, int y, int z) {
    if (world.getBlockAt(x, y, z)->isSuffixed("Wire")) {
        auto walker = std::make_shared<ElectricWalker>(world, ElectricWalker::networkReach);
        walker->performWalk(x, y, z);
        // A walk that could not finish, because a chunk is missing or loading, yields null.
        if (!walker->isReady()) return nullptr;
        return walker;
    }
    // Masking with ~15 rounds each coordinate down to its chunk origin: -1 becomes -16, and 17
    // becomes 16.
    std::shared_ptr<Chunk> chunk = world.getChunk(x & ~15, y & ~15, z & ~15, false, false);
    if (!chunk || chunk->isLoading()) return nullptr;
    std::shared_ptr<Machine> machine = world.getMachine(x, y, z);
    if (auto* electric = machine ? machine->electricSide() : nullptr) {
        return std::shared_ptr<IElectricMachine>(std::move(machine), electric);
    }
    // Each call makes its own dummy.
    return getDummy();
}
