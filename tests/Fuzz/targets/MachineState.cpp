// Every machine's saved state record ("machine_x…_y…_z….dat"): the machine
// is made from the bytes in a loaded world beside a wire and a pipe, ticks a
// few times, and its own record makes a machine with the same record.
#include "Block/BlockRegistry.h"
#include "Block/IMachineBlock.h"
#include "Fuzz/FuzzTarget.h"
#include "Fuzz/FuzzWorlds.h"
#include "Machine/Machine.h"
#include "World/ChunkTree.h"

namespace {

// The box of blocks kept loaded around the machine at (15, 16, 16), so that it and its neighbours
// at x 14 and 16 stay in loaded chunks.
const BoundingBox<int> kept{0, 0, 0, 32, 32, 32};

// Keeps the world's block-table names whose registered block is an IMachineBlock, in block-table
// order, so a byte index picks the same machine in run and in seeds.
std::vector<std::string> machineBlockNames(const LocalWorld& world) {
    std::vector<std::string> names;
    for (const std::string& name : world.getBlockTable()) {
        if (dynamic_cast<IMachineBlock*>(blockRegistry.getBlockByName(name)) != nullptr) names.push_back(name);
    }
    return names;
}

// An input is a machine index byte, a meta byte, then the machine's saved record; inputs under two
// bytes are ignored.
void run(const uint8_t* data, size_t size) {
    fuzz::setUp();
    if (size < 2) return;
    const std::string directory = fuzz::freshDirectory();
    {
        fuzz::FuzzLocalWorld world(directory);
        const std::vector<std::string> names = machineBlockNames(world);
        // The first byte picks a machine modulo their count: with 10 machines, a byte of 23 picks
        // names[3].
        const std::string& block = names[data[0] % names.size()];
        const uint8_t meta = data[1];
        const int x = 15, y = 16, z = 16;
        world.getChunkTree()->retain(world, kept);
        // The record is written under the machine's file name before the block is placed, so
        // placing it makes the machine from these bytes.
        world.planner.write(LocalWorld::machineFileName(0, 16, 16, x, y, z), Bytes(data + 2, data + size));
        world.setBlockAt(x - 1, y, z, "main:copperWire", 63, false);
        world.setBlockAt(x + 1, y, z, "main:fluidPipe", 63, false);
        world.setBlockAt(x, y, z, block, meta, false);
        std::shared_ptr<Machine> machine = world.getMachine(x, y, z);
        fuzz::check(machine != nullptr, "a machine block without a machine");
        // Retaining again before each update keeps the box's chunks loaded through the ticks.
        for (int tick = 0; tick < 4; ++tick) {
            world.getChunkTree()->retain(world, kept);
            world.update();
        }
        Bytes record, again;
        machine->serializeState(record);
        auto* machineBlock = dynamic_cast<IMachineBlock*>(blockRegistry.getBlockByName(block));
        // A second machine made from the first one's record must write the very same record.
        machineBlock->initMachine(world, x, y, z, record.data(), record.size())->serializeState(again);
        fuzz::check(again == record, "a machine's record makes a machine with another record");
        world.setBlockAt(x, y, z, 0, 0, true);
        world.update();
    }
    fuzz::removeDirectory(directory);
}

std::vector<Bytes> seeds() {
    fuzz::setUp();
    const std::string directory = fuzz::freshDirectory();
    std::vector<Bytes> out;
    {
        fuzz::FuzzLocalWorld world(directory);
        const std::vector<std::string> names = machineBlockNames(world);
        world.getChunkTree()->retain(world, kept);
        for (size_t i = 0; i < names.size(); ++i) {
            const int x = 2 + int(i), y = 2, z = 2;
            world.setBlockAt(x, y, z, names[i], 0, true);
            std::shared_ptr<Machine> machine = world.getMachine(x, y, z);
            // Each seed starts with its machine's index and meta 0, as run reads them; a block
            // with no machine gives only those two bytes.
            Bytes seed{uint8_t(i), 0};
            if (machine) machine->serializeState(seed);
            out.push_back(seed);
        }
    }
    fuzz::removeDirectory(directory);
    return out;
}

}  // namespace

KB_FUZZ_TARGET(run, seeds)
