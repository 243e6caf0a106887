#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "Bench.h"
#include "BenchWorld.h"
#include "Block/BoundingBox.h"
#include "Core/Clock.h"
#include "Core/WorkerPool.h"
#include "World/Chunk.h"
#include "World/ChunkTree.h"
#include "World/GameContent.h"
#include "World/LocalWorld.h"
#include "WorldGen/WorldGenerator.h"

namespace {

constexpr int numChunks = 1000;

// Generated ground around the surface with a few per cent of its cells dug,
// filled or turned into ore, as players leave it.
std::vector<std::shared_ptr<Chunk>> makeTerrain(LocalWorld& world) {
    std::mt19937 random(4242);
    const int ids[] = {0, world.getBlockId("main:stone"), world.getBlockId("main:dirt"),
                       world.getBlockId("main:coalOre")};
    std::uniform_int_distribution<int> cell(0, Chunk::numCells - 1), kind(0, 3), edits(50, 250);
    std::vector<std::shared_ptr<Chunk>> chunks;
    for (int i = 0; i < numChunks; ++i) {
        int x = 16 * (i % 10 - 5), y = 16 * (i / 10 % 10 - 5), z = 16 * (i / 100 - 6);
        auto chunk = std::make_shared<Chunk>(std::weak_ptr<ChunkTree>(), x, y, z);
        world.worldGenerator->generateChunk(*chunk);
        for (int e = edits(random); e > 0; --e) {
            int at = cell(random);
            chunk->ids[at] = ids[kind(random)];
            chunk->metas[at] = uint8_t(kind(random));
        }
        chunks.push_back(chunk);
    }
    return chunks;
}

// CPU time of the calling thread in milliseconds.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double gzip9Seconds(const std::vector<Bytes>& grids) {
    std::vector<uint8_t> out(compressBound(Chunk::gridBytesSize) + 64);
    auto start = std::chrono::steady_clock::now();
    size_t total = 0;
    for (const Bytes& grid : grids) {
        z_stream stream{};
        deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
        stream.next_in = const_cast<uint8_t*>(grid.data());
        stream.avail_in = uInt(grid.size());
        stream.next_out = out.data();
        stream.avail_out = uInt(out.size());
        deflate(&stream, Z_FINISH);
        total += stream.total_out;
        deflateEnd(&stream);
    }
    double seconds = bench::secondsSince(start);
    bench::keep(total);
    return seconds;
}

}  // namespace

// One background save of 1,000 changed chunks of terrain, from the tick that
// starts it until the world is idle again (plan, data files and the syncs that
// make them durable), against single-threaded gzip level 9 of the same grids.
KB_BENCH(save) {
    initAsync();
    GameContent content;
    const auto directory =
        std::filesystem::temp_directory_path() / ("kettlebrim-save-bench-" + std::to_string(getpid()));

    double bestSave = 1e9, bestGzip = 1e9;
    {
        bench::BenchWorld world(directory.string());
        std::vector<std::shared_ptr<Chunk>> chunks = makeTerrain(world);
        std::vector<Bytes> grids(chunks.size());
        for (size_t i = 0; i < chunks.size(); ++i) chunks[i]->toGridBytes(grids[i]);

        for (int round = 0; round < 5; ++round) {
            for (auto& chunk : chunks) {
                chunk->markNeedsSaving();
                world.flushChunk(*chunk);
            }
            world.lastSaveEnd = uint32_t(getTicksMs()) - 5000;
            auto start = std::chrono::steady_clock::now();
            world.update();
            bench::waitIdle(world);
            bestSave = std::min(bestSave, bench::secondsSince(start));
            bestGzip = std::min(bestGzip, gzip9Seconds(grids));
        }
        world.close();
        bench::waitIdle(world);
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);

    const double savePerSecond = numChunks / bestSave, gzipPerSecond = numChunks / bestGzip;
    bench::report("save_chunks_per_s", savePerSecond);
    bench::report("gzip9_chunks_per_s", gzipPerSecond);
    bench::report("save_to_gzip_ratio", savePerSecond / gzipPerSecond);
}

// The ticks around a background save of 1,000 chunks changed at once: the
// first tick after the change, those that stage the grids (a tick stages
// what its budget allows), the one that hands the batch to the save and every
// tick while the save runs, one every 16 ms, each editing a few cells as play
// goes on. Five saves; p99 and the worst of all ticks.
KB_BENCH(save_tick) {
    initAsync();
    GameContent content;
    const auto directory =
        std::filesystem::temp_directory_path() / ("kettlebrim-save-tick-bench-" + std::to_string(getpid()));
    std::vector<double> tickMs, startMs, tickCpuMs;
    {
        bench::BenchWorld world(directory.string());
        const BoundingBox<int> box{-80, -80, -96, 80, 80, 64};
        world.chunkTree->retain(world, box);
        std::vector<std::shared_ptr<Chunk>> chunks;
        for (int x = -80; x < 80; x += 16)
            for (int y = -80; y < 80; y += 16)
                for (int z = -96; z < 64; z += 16) chunks.push_back(world.getChunk(x, y, z, true, false));
        for (auto& chunk : chunks) {
            while (chunk->isLoading()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::mt19937 random(99);
        std::uniform_int_distribution<int> cell(0, 15);
        const int stone = world.getBlockId("main:stone"), dirt = world.getBlockId("main:dirt");
        auto edit = [&](const Chunk& chunk) {
            world.setBlockAt(chunk.origin.x + cell(random), chunk.origin.y + cell(random), chunk.origin.z + cell(random),
                             random() % 2 ? stone : dirt, 0, false);
        };
        auto tick = [&] {
            world.chunkTree->retain(world, box);
            auto start = std::chrono::steady_clock::now();
            const double cpuStart = threadCpuMs();
            world.update();
            tickCpuMs.push_back(threadCpuMs() - cpuStart);
            return bench::secondsSince(start) * 1e3;
        };
        for (int round = 0; round < 5; ++round) {
            bench::waitIdle(world);
            for (const auto& chunk : chunks) {
                for (int e = 0; e < 20; ++e) edit(*chunk);
            }
            const uint32_t armed = uint32_t(getTicksMs()) - 5000;
            world.lastSaveEnd = armed;
            auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(16);
            startMs.push_back(tick());
            tickMs.push_back(startMs.back());
            // Until a save has run and ended (the save job writes lastSaveEnd
            // before it clears `saving`).
            while (world.saving.load() || world.lastSaveEnd == armed) {
                std::this_thread::sleep_until(next);
                next += std::chrono::milliseconds(16);
                for (int e = 0; e < 10; ++e) edit(*chunks[size_t(random() % chunks.size())]);
                tickMs.push_back(tick());
            }
        }
        world.close();
        bench::waitIdle(world);
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);

    auto p99 = [](std::vector<double>& values) {
        std::sort(values.begin(), values.end());
        return values[std::min(values.size() - 1, size_t(double(values.size()) * 0.99))];
    };
    bench::report("save_tick_p99_ms", p99(tickMs));
    // What the ticks cost on the thread's CPU: the p99 above less the waits
    // of a busy machine that did not let the thread run.
    bench::report("save_tick_cpu_p99_ms", p99(tickCpuMs));
    bench::report("save_tick_max_ms", tickMs.back());
    bench::report("save_start_tick_worst_ms", *std::max_element(startMs.begin(), startMs.end()));
    bench::report("save_ticks_measured", double(tickMs.size()));
}
