// One world tick of 1,000 machines on 50 copper-wire networks: 25 bases,
// each in a chunk of its own, where 6 combustion generators on one network
// charge 2 accumulators whose other faces feed a second network of 20 lamps,
// 6 oil refineries and 6 pumps. Consumers look their network up afresh every
// tick, so the machines' share is dominated by the network walks; the rest
// of the tick is the world's own (mostly staging the files of every chunk
// that holds machines, which happens every tick).
#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "Bench.h"
#include "BenchWorld.h"
#include "Block/BlockRegistry.h"
#include "Block/BoundingBox.h"
#include "Core/WorkerPool.h"
#include "Item/FuelRules.h"
#include "Item/ItemRegistry.h"
#include "Item/SmeltingRules.h"
#include "Machine/Machine.h"
#include "MachineBytes.h"
#include "World/Chunk.h"
#include "World/ChunkTree.h"
#include "World/Fluid.h"
#include "World/GameContent.h"
#include "World/LocalWorld.h"

using bench::BenchDirectory;
using bench::BenchWorld;
using test::slotsThen;

namespace {

// Makes a machine block's machine from its state, as a chunk load would.
void putMachine(BenchWorld& world, int x, int y, int z, const char* block, uint8_t meta, const Bytes& state) {
    world.planner.write(LocalWorld::machineFileName(x & ~15, y & ~15, z & ~15, x, y, z), state);
    world.setBlockAt(x, y, z, block, meta, false);
    world.getMachine(x, y, z);
}

// One base in the chunk at (cx, cy, 0), in the plane z = 8: the generators'
// wire along y = 2, the consumers' wire along y = 4, the accumulators
// between them (input side −y).
void buildBase(BenchWorld& world, int cx, int cy) {
    const int z = 8;
    for (int i = 0; i < 6; ++i) {
        putMachine(world, cx + i, cy + 1, z, "main:combustionGenerator", 3,
                   slotsThen(2, true, int32_t(20000), int32_t(0)));
    }
    for (int i : {6, 7}) putMachine(world, cx + i, cy + 3, z, "main:accumulator", 2, slotsThen(2, int32_t(90000)));
    // On top of the consumers' wire: refineries, pumps and 4 lamps; below
    // it, 16 lamps (which draw from above when nothing is below).
    for (int i = 0; i < 16; ++i) {
        if (i < 6) {
            putMachine(world, cx + i, cy + 4, z + 1, "main:oilRefinery", 0,
                       slotsThen(3, true, int32_t(20000), int32_t(0), int32_t(0)));
        } else if (i < 12) {
            putMachine(world, cx + i, cy + 4, z + 1, "main:pump", 2,
                       serialize(std::string(), int32_t(1000), int32_t(0), true, int32_t(0)));
        } else {
            putMachine(world, cx + i, cy + 4, z + 1, "main:electricLamp", 7, {});
        }
        putMachine(world, cx + i, cy + 4, z - 1, "main:electricLamp", 7, {});
    }
    for (int i = 0; i < 8; ++i) world.setBlockAt(cx + i, cy + 2, z, "main:copperWire", 0, true);
    for (int i = 0; i < 16; ++i) world.setBlockAt(cx + i, cy + 4, z, "main:copperWire", 0, true);
}

}  // namespace

KB_BENCH(machines) {
    initAsync();
    GameContent content;
    BenchDirectory directory("machines");
    {
        BenchWorld world(directory.path.string(), true);
        // One base in every other chunk of a 9 × 9 square, so that no two
        // bases' wires touch.
        const BoundingBox<int> box{0, 0, 0, 144, 144, 16};
        world.chunkTree->retain(world, box);
        for (int cx = 0; cx < 144; cx += 16) {
            for (int cy = 0; cy < 144; cy += 16) world.getChunk(cx, cy, 0, true, false);
        }
        for (int cx = 0; cx < 144; cx += 32) {
            for (int cy = 0; cy < 144; cy += 32) buildBase(world, cx, cy);
        }
        auto tick = [&] {
            world.chunkTree->retain(world, box);
            world.update();
        };
        // Measured while every machine works: the refineries' petrol tanks
        // fill after about 1,000 ticks.
        for (int i = 0; i < 100; ++i) tick();
        constexpr int ticks = 400;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < ticks; ++i) tick();
        bench::report("machines_1000_tick_us", bench::secondsSince(start) * 1e6 / ticks);
        // The machine pass alone, without the world's saving and housekeeping.
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < ticks; ++i) world.updateMachines();
        bench::report("machines_1000_machine_pass_us", bench::secondsSince(start) * 1e6 / ticks);
        world.close();
        while (world.isBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
