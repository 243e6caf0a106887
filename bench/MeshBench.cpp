// Chunk meshing speed on one core: a typical surface chunk (stone, dirt and
// grass under air, with its neighbours loaded so border faces are culled) and
// the worst case, a checkerboard of stone and air that shows every face.
#include <algorithm>
#include <memory>

#include "Bench.h"
#include "Block/BlockRegistry.h"
#include "World/Chunk.h"
#include "World/ChunkRenderer.h"
#include "World/ChunkTree.h"
#include "World/World.h"

namespace {

// A world whose chunks are filled at once by a function of the cell.
class BenchWorld : public World {
public:
    using Fill = int (*)(const BenchWorld&, int x, int y, int z);

    explicit BenchWorld(Fill fill) : fill(fill) {
        blockTable.push_back("main:air");
        blockRegistry.assignBlockIds(blockTable);
        init();
    }

    void close() override {}
    void update() override {}
    void sendMessageToEntity(uint64_t, const uint8_t*, uint64_t) override {}
    bool isLocal() override { return true; }
    void onPlayerUpdateOver(Player&) override {}
    void sendCreateEntityMessageToClients(std::shared_ptr<Entity>) override {}
    void sendDeleteEntityMessageToClients(uint64_t) override {}
    void onPlayerMessage(Player&, const uint8_t*, uint64_t) override {}

    void beginChunkLoad(std::shared_ptr<Chunk> chunk) override {
        for (int z = 0; z < 16; ++z) {
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) {
                    chunk->at(x, y, z) = fill(*this, chunk->origin.x + x, chunk->origin.y + y, chunk->origin.z + z);
                }
            }
        }
        chunk->markLoadingComplete(*this);
    }

    Fill fill;
};

int surface(const BenchWorld& world, int x, int y, int z) {
    // Rolling ground between heights 5 and 10 of the middle chunk.
    const int height = 7 + ((x * 7 + y * 13) / 5 % 4 + 4) % 4 - ((x / 3 + y / 4) % 2 == 0 ? 1 : 0);
    if (z > height) return 0;
    if (z == height) return world.getBlockId("main:grass");
    if (z >= height - 2) return world.getBlockId("main:dirt");
    return world.getBlockId("main:stone");
}

int checker(const BenchWorld& world, int x, int y, int z) {
    return ((x + y + z) & 1) == 0 ? world.getBlockId("main:stone") : 0;
}

// Meshes the chunk at the origin again and again and reports the faces per
// second of the best of five rounds of about 0.3 s (other work on the machine
// only ever slows a round down).
void measure(const char* name, BenchWorld::Fill fill) {
    BenchWorld world(fill);
    world.chunkTree->retain(world, {-16, -16, -16, 32, 32, 32});
    std::shared_ptr<Chunk> chunk = world.getChunk(0, 0, 0, false, false);
    auto renderer = std::make_shared<ChunkRenderer>(world, chunk->origin);
    chunk->copyCells(renderer->blockIds.data(), renderer->blockMeta.data());

    renderer->generateRenderData();  // warm-up, and the lists reach their size
    const size_t facesPerRun = renderer->indices.size() / 6;
    double best = 0;
    for (int round = 0; round < 5; ++round) {
        int runs = 0;
        auto start = std::chrono::steady_clock::now();
        double seconds = 0;
        do {
            for (int i = 0; i < 20; ++i) renderer->generateRenderData();
            runs += 20;
            seconds = bench::secondsSince(start);
        } while (seconds < 0.3);
        best = std::max(best, double(facesPerRun) * runs / seconds);
    }
    bench::keep(renderer->vertices);
    bench::report(name, best);
}

}  // namespace

KB_BENCH(meshing) {
    blockRegistry.registerAllBlocks();
    measure("meshing_surface_faces_per_s", surface);
    measure("meshing_checker_faces_per_s", checker);
}
