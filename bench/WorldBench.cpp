/*
 * Measures how fast one thread reads random cells from a cube of loaded chunks, and how fast an
 * idle world ticks while 10,000 signals wait. Each part opens its own BenchWorld in a subdirectory
 * of one bench directory and builds its state before starting the clock. It then closes the world
 * and waits for it to go idle before the block ends.
 */
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Bench.h"
#include "BenchWorld.h"
#include "Block/Block.h"
#include "Block/BlockRegistry.h"
#include "Core/WorkerPool.h"
#include "World/Chunk.h"
#include "World/GameContent.h"
#include "World/LocalWorld.h"
#include "WorldGen/WorldGenerator.h"

using bench::BenchDirectory;
using bench::BenchWorld;
using bench::waitIdle;

// Random cell reads on a loaded area of 9 × 9 × 9 chunks, on one thread.
KB_BENCH(world) {
    initAsync();
    GameContent content;
    BenchDirectory directory("bench");
    {
        BenchWorld world((directory.path / "lookups").string());
        constexpr int chunks = 9;
        constexpr int span = 16 * chunks;
        constexpr int low = -64;
        // The centre is −64 + 144 / 2 = 8 on each axis and the radius is 9 / 2 + 1 = 5 chunks; the
        // loops below step by 16 from −64 to 64, which is nine origins per axis and 729 chunks.
        world.retainChunks(low + span / 2, low + span / 2, low + span / 2, chunks / 2 + 1);
        for (int x = low; x < low + span; x += 16) {
            for (int y = low; y < low + span; y += 16) {
                for (int z = low; z < low + span; z += 16) world.getChunk(x, y, z, true, false);
            }
        }
        // Both waits come before the writes below, so each chunk's generation is finished by the
        // time its ids are set.
        waitIdle(world);
        world.generatorQueue.drain(*world.worldGenerator);
        // Every chunk gets cells of many ids, so the reads are not all alike.
        for (int x = low; x < low + span; x += 16) {
            for (int y = low; y < low + span; y += 16) {
                for (int z = low; z < low + span; z += 16) {
                    auto chunk = world.getChunk(x, y, z, false, false);
                    // The id is (i × 7 + x) & 3, so it ranges from 0 to 3; for i = 1 and x = −64
                    // it is −57 & 3 = 3.
                    for (int i = 0; i < Chunk::numCells; ++i) chunk->ids[i] = (i * 7 + x) & 3;
                }
            }
        }

        std::mt19937 random(12345);
        std::uniform_int_distribution<int> coordinate(low, low + span - 1);
        // There are 1,048,576 x, y, z triples, drawn with a fixed seed so every run reads the same
        // cells.
        constexpr size_t numCoordinates = 1 << 20;
        std::vector<int> coordinates(3 * numCoordinates);
        for (int& c : coordinates) c = coordinate(random);

        constexpr int rounds = 20;
        uintptr_t sum = 0;
        auto start = std::chrono::steady_clock::now();
        for (int round = 0; round < rounds; ++round) {
            for (size_t i = 0; i < 3 * numCoordinates; i += 3) {
                // Summing the returned pointers and passing the sum to bench::keep makes each
                // read's result used.
                sum += reinterpret_cast<uintptr_t>(world.getBlockAt(coordinates[i], coordinates[i + 1], coordinates[i + 2]));
            }
        }
        double seconds = bench::secondsSince(start);
        bench::keep(sum);
        bench::report("cell_lookups_per_s", double(rounds) * numCoordinates / seconds);
        world.close();
        waitIdle(world);
    }

    // An idle world (no chunks, no entities) holding 10,000 pending signals,
    // none of which falls due while it is measured.
    {
        BenchWorld world((directory.path / "signals").string());
        std::mt19937 random(777);
        std::uniform_int_distribution<int> delay(100000, LocalWorld::maxSignalDelay);
        for (int i = 0; i < 10000; ++i) world.sendSignal(i, -i, i % 64, uint32_t(i), delay(random));
        constexpr int ticks = 2000;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < ticks; ++i) world.update();
        double seconds = bench::secondsSince(start);
        bench::report("idle_ticks_per_s_10k_signals", ticks / seconds);
        world.close();
        waitIdle(world);
    }
}
