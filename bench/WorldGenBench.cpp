// Chunk generation throughput and the memory of the generator's caches. Every
// figure starts from a fresh generator, so the heights and cave grids of each
// region are computed inside the measured time.
#include <algorithm>
#include <atomic>
#include <array>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Bench.h"
#include "WorldGen/WorldGenerator.h"

namespace {

using Origin = std::array<int, 3>;

std::unique_ptr<WorldGenerator> freshGenerator() {
    static const std::vector<std::string> table = [] {
        std::vector<std::string> names;
        for (const char* const* name = WorldGenerator::generatedBlockNames; *name; ++name) names.push_back(*name);
        return names;
    }();
    auto resolver = [](const std::string& name) {
        return int(std::find(table.begin(), table.end(), name) - table.begin());
    };
    return std::make_unique<WorldGenerator>(GeneratorNode(0x6b657474), resolver);
}

// The surface band (z −16, 0 and 16) of a square of 2 × 2 regions, column by
// column, as a player walking in would load it. Decorations near the square's
// edges also make the generator compute the neighbouring regions.
std::vector<Origin> surfaceChunks(int x0, int y0) {
    std::vector<Origin> origins;
    for (int j = 0; j < 32; ++j)
        for (int i = 0; i < 32; ++i)
            for (int z : {-16, 0, 16}) origins.push_back({x0 + 16 * i, y0 + 16 * j, z});
    return origins;
}

// One whole deep region: 16 × 16 × 16 chunks from z −512.
std::vector<Origin> deepChunks(int x0, int y0) {
    std::vector<Origin> origins;
    for (int z = -512; z < -256; z += 16)
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 16; ++i) origins.push_back({x0 + 16 * i, y0 + 16 * j, z});
    return origins;
}

// Generates the chunks in order on `threads` threads; the chunks per second
// and the share of the threads' time they slept waiting for grids with
// nothing to help with.
struct Throughput {
    double chunksPerSecond;
    double waitShare;
};

// The workers exist before the clock starts, as a world's workers do before
// its generator is asked for the first chunk: a new thread costs milliseconds
// before it runs (its stack and the process's thread-local storage are fresh
// pages), and the main thread would start them one after the other inside
// the measured time.
Throughput generateAll(WorldGenerator& generator, const std::vector<Origin>& origins, unsigned threads) {
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < origins.size();) {
            ChunkCells chunk(origins[i][0], origins[i][1], origins[i][2]);
            generator.generate(chunk);
            bench::keep(chunk);
        }
    };
    std::latch ready(threads);
    std::atomic<bool> go{false};
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) {
        pool.emplace_back([&] {
            ready.count_down();
            go.wait(false);
            work();
        });
    }
    ready.arrive_and_wait();
    auto start = std::chrono::steady_clock::now();
    go.store(true);
    go.notify_all();
    work();
    for (auto& thread : pool) thread.join();
    const double seconds = bench::secondsSince(start);
    return {double(origins.size()) / seconds, generator.sharedSteps().idleTime().count() / (seconds * threads)};
}

}  // namespace

KB_BENCH(worldgen) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());

    auto single = freshGenerator();
    bench::report("worldgen_surface_chunks_per_s_1core", generateAll(*single, surfaceChunks(-7168, 2560), 1).chunksPerSecond);
    // Per region of columns: one height grid and the cave slabs at z 0 and
    // −32.
    const size_t terrainRegions = single->terrain.cache().size(), caveSlabs = single->tunnels.cache().size();
    bench::report("worldgen_cache_bytes_per_region", double(single->cacheBytes()) / double(terrainRegions));
    bench::report("worldgen_cache_terrain_regions", double(terrainRegions));
    bench::report("worldgen_cache_cave_slabs", double(caveSlabs));
    single.reset();

    auto parallel = freshGenerator();
    const Throughput all = generateAll(*parallel, surfaceChunks(-7168, 2560), cores);
    bench::report("worldgen_surface_chunks_per_s_all", all.chunksPerSecond);
    bench::report("worldgen_surface_wait_share_all", all.waitShare);
    bench::report("worldgen_threads", double(cores));
    parallel.reset();

    auto deep = freshGenerator();
    bench::report("worldgen_deep_chunks_per_s_1core", generateAll(*deep, deepChunks(-7168, 2560), 1).chunksPerSecond);
    bench::report("worldgen_deep_cache_bytes", double(deep->cacheBytes()));

    const WorldGenCacheLimits limits;
    bench::report("worldgen_cache_bytes_limit",
                  double(limits.terrainRegions * TerrainGenerator::TerrainGrid::columns * 4 +
                         limits.caveSlabs * TunnelGenerator::CaveGrid::wordsPerLayer * 4 * TunnelGenerator::slabLayers));
}
