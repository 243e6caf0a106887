/*
 * Shares the machinery of every world. Block ids resolve through a lookup table whose last entry
 * is air, and cell queries round coordinates down to a chunk origin with & ~15 and read the local
 * cell with & 15. Chunk lifetime runs through the chunk tree in retain, cache, purge and evict
 * steps. castRay steps across cells from boundary to boundary and asks each block for a hit.
 * Background jobs are counted in busyCount, and the sky colour follows timeOfDay.
 */
#include "World/World.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "Block/Block.h"
#include "Block/BlockRegistry.h"
#include "Core/Format.h"
#include "Core/Log.h"
#include "Core/Settings.h"
#include "World/Chunk.h"
#include "World/ChunkTree.h"
#include "World/ClientDrawing.h"
#include "World/Entity.h"
#include "World/WorldRange.h"

World::World()
    : random(uint64_t(std::chrono::system_clock::now().time_since_epoch().count())),
      chunkTree(std::make_shared<ChunkTree>()) {}

World::~World() = default;

void World::onBlockGridUpdated(int, int, int, int, uint8_t) {}

void World::drawPlayerModel(GraphicsContext& context, WorldRenderer& display, Player& player) {
    // Draws nothing when clientDrawing() gives null.
    if (ClientDrawing* drawing = clientDrawing()) drawing->drawPlayerModel(context, display, *this, player);
}

void World::drawBlockSelector(GraphicsContext& context, WorldRenderer& display, Player& player) {
    if (ClientDrawing* drawing = clientDrawing()) drawing->drawBlockSelector(context, display, *this, player);
}

// Names the registry does not know resolve to null and are replaced by air. For a table of 3 names
// the lookup holds 4 entries, and any id from 3 up reads index 3, which is air.
void World::init() {
    airBlock = blockRegistry.getAirBlock();
    for (const std::string& name : blockTable) blocks.push_back(blockRegistry.getBlockByName(name));
    blockLookup = blocks;
    blockLookup.push_back(airBlock);
    for (Block*& block : blockLookup) {
        if (block == nullptr) block = airBlock;
    }
}

Block* World::fallbackBlock() { return blockRegistry.getAirBlock(); }

// -1 & ~15 is -16, so negative coordinates also round down to their chunk's origin.
std::shared_ptr<Chunk> World::getChunk(int x, int y, int z, bool create, bool peek) {
    // Callers pass chunk origins, but a peer's request may carry any numbers:
    // no chunk is ever made with an origin off the 16-cell grid.
    std::shared_ptr<Chunk> chunk =
        chunkTree->get(*this, unsigned(x & ~15), unsigned(y & ~15), unsigned(z & ~15), create, peek);
    // Only a creating request reports a chunk that is still loading.
    if (create && chunk && chunk->isLoading()) onLoadingChunkAsked(chunk);
    return chunk;
}

int World::getBlockId(const std::string& name) const {
    for (size_t i = 0; i < blockTable.size(); ++i) {
        if (blockTable[i] == name) return int(i);
    }
    // The table's size is one past the last name, and getBlockById maps it to air.
    return int(blockTable.size());
}

int World::getBlockIdAt(int x, int y, int z) const {
    // For x = -1 the chunk origin is -16 and the local cell is 15.
    const Chunk* chunk = chunkTree->find(unsigned(x & ~15), unsigned(y & ~15), unsigned(z & ~15));
    return chunk != nullptr ? int(chunk->at(x & 15, y & 15, z & 15)) : 0;
}

Block* World::getBlockAt(int x, int y, int z) const { return getBlockById(getBlockIdAt(x, y, z)); }

uint8_t World::getBlockMeta(int x, int y, int z) const {
    const Chunk* chunk = chunkTree->find(unsigned(x & ~15), unsigned(y & ~15), unsigned(z & ~15));
    return chunk != nullptr ? uint8_t(chunk->meta(x & 15, y & 15, z & 15)) : 0;
}

Block* World::getSurfaceBlockAt(int x, int y, int z) const {
    const Chunk* chunk = chunkTree->find(unsigned(x & ~15), unsigned(y & ~15), unsigned(z & ~15));
    int lx = x & 15, ly = y & 15, lz = z & 15;
    int face, a, b;
    // Faces are tried in this order, so an edge or corner cell reads from the first matching face,
    // and a lies before b along the axes.
    if (lx == 0) face = 0, a = ly, b = lz;
    else if (lx == 15) face = 1, a = ly, b = lz;
    else if (ly == 0) face = 2, a = lx, b = lz;
    else if (ly == 15) face = 3, a = lx, b = lz;
    else if (lz == 0) face = 4, a = lx, b = ly;
    else if (lz == 15) face = 5, a = lx, b = ly;
    else crash(formatString("World::getSurfaceBlockAt() called on non-surface block ($+, $+, $+)", x, y, z));
    // The border check comes first, so an interior cell crashes even when no chunk is there.
    if (chunk == nullptr) return getBlockById(0);
    return getBlockById(chunk->onSurface(face, a, b).load(std::memory_order_relaxed));
}

World::RayCastResult World::castRay(double ox, double oy, double oz, double dx, double dy, double dz,
                                    double maxDistance) {
    RayCastResult result;
    const glm::dvec3 origin(ox, oy, oz);
    const glm::dvec3 direction(dx, dy, dz);
    for (int axis = 0; axis < 3; ++axis) {
        if (!std::isfinite(origin[axis]) || !std::isfinite(direction[axis])) return result;
    }
    if (direction == glm::dvec3(0.0) || !std::isfinite(maxDistance) || !(maxDistance > 0)) return result;

    // A ray crosses at most about √3 boundaries per unit of distance; the
    // bound also ends rays whose nudge is too small to leave a boundary.
    const double limit = 1 << 22;
    // For maxDistance 5 this gives 3 × 7 = 21 steps; the 2^22 cap keeps the product within int64.
    const int64_t maxSteps = int64_t(3 * (std::min(maxDistance, limit) + 2));
    glm::dvec3 p = origin;
    for (int64_t step = 0; step < maxSteps; ++step) {
        if (glm::length(p - origin) >= maxDistance) return result;
        double bestT = 0;
        int bestSide = -1;
        for (int axis = 0; axis < 3; ++axis) {
            if (direction[axis] == 0) continue;
            double t;
            int side;
            if (direction[axis] > 0) {
                // The distance to the next integer boundary along this axis, in units of
                // direction; it is 0 when p already lies on that boundary.
                t = (std::ceil(p[axis]) - p[axis]) / direction[axis];
                side = 2 * axis;
            } else {
                t = (std::floor(p[axis]) - p[axis]) / direction[axis];
                side = 2 * axis + 1;
            }
            // The nearest boundary wins, and a tie keeps the earlier axis.
            if (bestSide < 0 || t < bestT) {
                bestT = t;
                bestSide = side;
            }
        }
        glm::dvec3 next = p + bestT * direction;
        // The ray stops before crossing maxDistance, not at it.
        if (glm::length(next - origin) >= maxDistance) return result;
        p = next;
        result.entryX = p.x;
        result.entryY = p.y;
        result.entryZ = p.z;
        // The nudge moves p off the boundary into the cell being entered, so floor gives that
        // cell; because direction is not normalised, its length scales with direction.
        p = p + 0.001 * direction;
        glm::dvec3 cell = glm::floor(p);
        for (int axis = 0; axis < 3; ++axis) {
            // A cell outside the int32 range ends the ray without a hit.
            if (!(cell[axis] >= double(INT32_MIN) && cell[axis] <= double(INT32_MAX))) return result;
        }
        result.x = int32_t(cell.x);
        result.y = int32_t(cell.y);
        result.z = int32_t(cell.z);
        result.side = bestSide;
        Block* block = getBlockAt(result.x, result.y, result.z);
        if (block->isIntersectedBy(*this, result.x, result.y, result.z, p, glm::vec3(direction), result.side)) {
            result.hit = true;
            return result;
        }
    }
    return result;
}

void World::markChunkDirty(int x, int y, int z) const {
    // The coordinates go to the tree as given, without rounding to a chunk origin.
    if (Chunk* chunk = chunkTree->find(unsigned(x), unsigned(y), unsigned(z))) chunk->meshDirty.exchange(true);
}

bool World::isChunkLoaded(int x, int y, int z) const {
    const Chunk* chunk = chunkTree->find(unsigned(x & ~15), unsigned(y & ~15), unsigned(z & ~15));
    // A chunk that is still loading counts as not loaded.
    return chunk != nullptr && !chunk->isLoading();
}

void World::retainChunks(int x, int y, int z, int r) {
    // The reach is counted in cells and kept in int64 so that x ± reach cannot overflow; r = 10
    // gives 160 across and 128 vertically, and a negative r gives 0.
    const int64_t reach = 16 * int64_t(std::max(r, 0)), reachZ = 16 * int64_t(std::clamp(r, 0, 8));
    // The tree keeps only the chunks of the world; the box is cut to it first.
    auto within = [](int64_t c) { return int(std::clamp<int64_t>(c, worldRange::minCell, worldRange::maxCell + 1)); };
    chunkTree->retain(*this, {within(x - reach), within(y - reach), within(z - reachZ), within(x + reach),
                              within(y + reach), within(z + reachZ)});
}

void World::cacheChunks() {
    // What holds still want gets the rest of this tick's allowance, also
    // while every holder stands still.
    chunkTree->makeWanted(*this);
    chunkTree->cache();
    chunkTree->purge(*this);
    // Freeing asks mayFreeChunk, which is false by default, so the base world frees no idle chunk.
    chunkTree->evictIdle(idleChunkLimit, evictionsPerTick, [this](Chunk& chunk) { return mayFreeChunk(chunk); });
}

bool World::mayFreeChunk(Chunk&) { return false; }

size_t World::configuredIdleChunkLimit() {
    if (const char* text = std::getenv("KETTLEBRIM_IDLE_CHUNKS")) {
        char* end = nullptr;
        const unsigned long long value = std::strtoull(text, &end, 10);
        // Only digits to the end count; "12x" or an empty value falls back to the setting, where a
        // maxCachedChunksK of 4 gives 4000.
        if (end != text && *end == '\0') return size_t(value);
    }
    return size_t(std::max(settings.maxCachedChunksK, 0)) * 1000;
}

void World::drawChunks(const Frustum& frustum,
                       const std::function<void(const std::shared_ptr<Chunk>&)>& drawChunk) {
    chunkTree->draw(frustum, drawChunk);
}

void World::updateMachines() { chunkTree->updateMachines(); }

void World::flushChunks(const std::function<void(std::shared_ptr<Chunk>)>& fn) { chunkTree->flush(fn); }

void World::runAsync(std::function<void()> job, float priority, PriorityClass priorityClass) {
    // The count rises before dispatch, so isBusy is already true when runAsync returns.
    busyCount.fetch_add(1);
    dispatchTask(
        [this, job = std::move(job)] {
            job();
            busyCount.fetch_sub(1);
        },
        priority, priorityClass);
}

uint64_t World::generateRandom() {
    // Gives the node's first value and replaces the node with random(1) for the next call.
    uint64_t value = random[0];
    random = random(1);
    return value;
}

// The remainder ranges over 0 to 99: p = 30 is true for 30 of the 100 values, and any p from 100
// up is always true.
bool World::probably(int p) { return generateRandom() % 100 < uint64_t(std::max(p, 0)); }

// A day lasts 86400 units and maps to a full turn; the starting 3600 gives about 0.26 radians.
float World::getSolarAngle() const { return float(timeOfDay) * 6.283f / 86400.0f; }

glm::vec3 World::getSkyColor() const {
    float a = getSolarAngle();
    float s = std::max(std::sin(a), 0.0f);
    float c = std::pow(std::cos(a), 20.0f);
    // s brightens the sky by day and is 0 at night; cos^20 peaks sharply near the horizon angles.
    // At angle 0 the colour is (0.07, 0.01, 0).
    return glm::vec3(0.07f * c + 0.4294f * s, 0.01f * c + 0.5627f * s, 0.8039f * s);
}

void World::deliverEntityMessage(uint64_t id, const uint8_t* data, uint64_t length) {
    auto found = entities.find(id);
    if (found == entities.end()) return;
    // The copy keeps the entity alive while onMessage runs, even if it is erased from entities
    // meanwhile.
    std::shared_ptr<Entity> entity = found->second;
    entity->onMessage(data, length);
}

void World::forEachEntity(const std::function<void(std::shared_ptr<Entity>)>& fn) {
    for (auto& [id, entity] : entities) fn(entity);
}
