#include "World/ChunkRenderer.h"

#include <cmath>
#include <cstring>

#include "Block/Block.h"
#include "Block/BlockRegistry.h"
#include "Core/WorkerPool.h"
#include "Presentation/FrameCounter.h"
#include "Presentation/Sound.h"
#include "World/Chunk.h"
#include "World/ChunkTree.h"
#include "World/World.h"

namespace {
std::atomic<ChunkRenderer::GpuMeshFactory> gpuMeshFactory{nullptr};

std::unique_ptr<ChunkRenderer::GpuMesh> makeGpuMesh() {
    ChunkRenderer::GpuMeshFactory factory = gpuMeshFactory.load();
    return factory != nullptr ? factory() : nullptr;
}
}  // namespace

void ChunkRenderer::setGpuMeshFactory(GpuMeshFactory factory) { gpuMeshFactory.store(factory); }

ChunkRenderer::ChunkRenderer(World& world, glm::ivec3 origin, bool readNeighbours)
    : world(world), origin(origin), readNeighbours(readNeighbours), gpu(makeGpuMesh()) {}

bool ChunkRenderer::beginRender(const int32_t* ids, const uint8_t* metas, float priority) {
    int expected = Idle;
    if (!state.compare_exchange_strong(expected, Meshing)) return false;
    std::shared_ptr<ChunkRenderer> self = shared_from_this();
    std::memcpy(blockIds.data(), ids, sizeof(int32_t) * blockIds.size());
    std::memcpy(blockMeta.data(), metas, blockMeta.size());
    world.runAsync(
        [self] {
            // A closing world is going away with its chunks: leave the
            // renderer in state 1 for good.
            if (self->world.closing.load()) return;
            self->generateRenderData();
            if (self->world.closing.load()) return;
            if (self->gpu) {
                self->gpu->beginTransfers(*self);
            } else {
                self->state.store(Ready);
            }
        },
        priority, PriorityClass::Primary);
    return true;
}

bool ChunkRenderer::takeFinishedMesh() {
    int expected = Ready;
    return state.compare_exchange_strong(expected, Idle);
}

bool ChunkRenderer::purgeMeshes() {
    if (gpu) return gpu->purge(*this);
    takeFinishedMesh();
    if (state.load() != Idle) return false;
    if (!unusedSince(frameCounter.load())) return false;
    vertices = {};
    indices = {};
    lights = {};
    return true;
}

void ChunkRenderer::generateRenderData() {
    lights.clear();
    currentVertex = {};
    vertices.clear();
    indices.clear();
    blockSounds.clear();

    // Each worker keeps one scratch table; resolving every id once saves a
    // table lookup per neighbour test, and border cells are read from the
    // neighbouring chunks' face planes, each chunk found once per run.
    thread_local Scratch local;
    for (int i = 0; i < numCells; ++i) local.cells[i] = world.getBlockById(blockIds[i]);
    for (int face = 0; face < 6; ++face) {
        neighbours[face] = nullptr;
        if (!readNeighbours) continue;
        const glm::ivec3 step(face == 0 ? -16 : face == 1 ? 16 : 0, face == 2 ? -16 : face == 3 ? 16 : 0,
                              face == 4 ? -16 : face == 5 ? 16 : 0);
        const glm::ivec3 at = origin + step;
        neighbours[face] = world.chunkTree->find(unsigned(at.x), unsigned(at.y), unsigned(at.z));
    }
    scratch = &local;

    fillOpacity(local);

    // Air draws nothing, plays nothing and gives no light. A cell buried in
    // opaque neighbours mostly draws nothing either. Sounds and light colours
    // depend on the block and the meta only, and neighbouring cells mostly
    // repeat both: each pair is asked once in a row.
    const Block* air = blockRegistry.getAirBlock();
    const Block* lastBlock = nullptr;
    bool hiddenWhenEnclosed = false;
    int lastMeta = -1;
    Sound* sound = nullptr;
    bool lit = false;
    glm::vec3 color{};
    for (int i = 0; i < numCells; ++i) {
        const Block& block = *local.cells[i];
        if (&block == air) continue;
        const int x = i & 15, y = (i >> 4) & 15, z = i >> 8;
        const uint8_t meta = blockMeta[i];
        if (&block != lastBlock) {
            lastBlock = &block;
            lastMeta = -1;
            hiddenWhenEnclosed = block.isHiddenWhenEnclosed();
        }
        if (!hiddenWhenEnclosed || !isEnclosed(local, x, y, z)) block.render(*this, x, y, z, meta);
        if (meta != lastMeta) {
            lastMeta = meta;
            sound = &block.getBackgroundSound(meta);
            color = block.getLightColor(meta);
            lit = std::sqrt(color.r * color.r + color.g * color.g + color.b * color.b) > 0.001f;
        }
        updateBlockSound(x, y, z, *sound);
        if (lit) lights.emplace_back(glm::vec3(float(x) + 0.5f, float(y) + 0.5f, float(z) + 0.5f), color);
    }
    scratch = nullptr;
}

void ChunkRenderer::fillOpacity(Scratch& local) const {
    local.opaque.fill(unknownOpacity);
    const Block* lastBlock = nullptr;
    uint8_t lastOpaque = 0;
    auto opacity = [&](const Block* block) {
        if (block != lastBlock) {
            lastBlock = block;
            lastOpaque = block->isFullyOpaque() ? 1 : 0;
        }
        return lastOpaque;
    };
    for (int i = 0; i < numCells; ++i) {
        local.opaque[paddedIndex(i & 15, (i >> 4) & 15, i >> 8)] = opacity(local.cells[i]);
    }
    // The border planes, as getBorderBlock reads them.
    for (int face = 0; face < 6; ++face) {
        const Chunk* neighbour = neighbours[face];
        const int axis = face >> 1;
        const int beyond = (face & 1) != 0 ? 16 : -1;
        for (int b = 0; b < 16; ++b) {
            for (int a = 0; a < 16; ++a) {
                const Block* block = !readNeighbours ? blockRegistry.getAirBlock()
                                     : neighbour == nullptr
                                         ? world.getBlockById(0)
                                         : world.getBlockById(neighbour->onSurface(face ^ 1, a, b).load(std::memory_order_relaxed));
                const int x = axis == 0 ? beyond : a;
                const int y = axis == 0 ? a : axis == 1 ? beyond : b;
                const int z = axis == 2 ? beyond : b;
                local.opaque[paddedIndex(x, y, z)] = opacity(block);
            }
        }
    }
}

void ChunkRenderer::updateBlockSound(int x, int y, int z, Sound& sound) {
    if (sound.isNone()) return;
    blockSounds.push_back({x + 16 * y + 256 * z, &sound});
}

const Block* ChunkRenderer::getBlockAt(int x, int y, int z) const {
    if (unsigned(x) < 16 && unsigned(y) < 16 && unsigned(z) < 16) {
        const int i = x + 16 * y + 256 * z;
        return scratch != nullptr ? scratch->cells[i] : world.getBlockById(blockIds[i]);
    }
    if (!readNeighbours) return blockRegistry.getAirBlock();
    return getBorderBlock(x, y, z);
}

bool ChunkRenderer::isFullyOpaqueBlockAt(int x, int y, int z) const { return getBlockAt(x, y, z)->isFullyOpaque(); }

const Block* ChunkRenderer::getBorderBlock(int x, int y, int z) const {
    // A cell one step beyond one face of the chunk lies on the facing border
    // plane of that neighbour; other cells are asked of the world.
    int face = -1, a = 0, b = 0;
    const bool xIn = unsigned(x) < 16, yIn = unsigned(y) < 16, zIn = unsigned(z) < 16;
    if (!xIn && yIn && zIn && (x == -1 || x == 16)) face = x < 0 ? 0 : 1, a = y, b = z;
    else if (xIn && !yIn && zIn && (y == -1 || y == 16)) face = y < 0 ? 2 : 3, a = x, b = z;
    else if (xIn && yIn && !zIn && (z == -1 || z == 16)) face = z < 0 ? 4 : 5, a = x, b = y;
    if (face < 0 || scratch == nullptr) {
        return world.getSurfaceBlockAt(origin.x + x, origin.y + y, origin.z + z);
    }
    const Chunk* neighbour = neighbours[face];
    if (neighbour == nullptr) return world.getBlockById(0);
    // The neighbour's plane on the side that faces this chunk.
    return world.getBlockById(neighbour->onSurface(face ^ 1, a, b).load(std::memory_order_relaxed));
}
