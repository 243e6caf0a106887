#include "Machine/Walker.h"

#include <algorithm>

#include "Machine/Sides.h"
#include "World/Chunk.h"
#include "World/LocalWorld.h"

Walker::Walker(LocalWorld& world, int maxDistance) : world(&world), maxDistance(maxDistance) {}

Walker::~Walker() = default;

void Walker::performWalk(int x, int y, int z) {
    ChunkVisitor* visitor = getVisitor(x & ~15, y & ~15, z & ~15);
    // The start cell is not asked whether it is walkable: the caller found it.
    if (visitor != nullptr && maxDistance > 1) walkRecur(visitor, x & 15, y & 15, z & 15, 1);
    // The depths are only needed during the walk; the chunks stay held.
    for (auto& v : visitors) v->depth.reset();
    if (!ready) return;
    std::stable_sort(endpoints.begin(), endpoints.end(),
                     [](const Endpoint& a, const Endpoint& b) { return a.distance < b.distance; });
    for (const Endpoint& e : endpoints) addEndpoint(e.x, e.y, e.z, e.side);
}

Walker::ChunkVisitor* Walker::getVisitor(int cx, int cy, int cz) {
    for (auto& v : visitors) {
        if (v->chunk->origin == glm::ivec3(cx, cy, cz)) return v.get();
    }
    std::shared_ptr<Chunk> chunk = world->getChunk(cx, cy, cz, true, false);
    if (!chunk) {
        ready = false;
        return nullptr;
    }
    chunk->retain();
    if (chunk->isLoading()) {
        ready = false;
        return nullptr;
    }
    auto visitor = std::make_unique<ChunkVisitor>();
    visitor->chunk = std::move(chunk);
    visitor->depth = std::make_unique<int[]>(Chunk::numCells);
    visitors.push_back(std::move(visitor));
    return visitors.back().get();
}

void Walker::walkRecur(ChunkVisitor* visitor, int x, int y, int z, int depth) {
    int& reached = visitor->depth[Chunk::cellIndex(x, y, z)];
    if (reached != 0 && reached <= depth) return;
    reached = depth;
    const Chunk& chunk = *visitor->chunk;
    const uint8_t bits = chunk.meta(x, y, z);
    for (int side = 0; side < 6; ++side) {
        if ((bits & (1 << side)) == 0) continue;
        glm::ivec3 n = sides::step(x, y, z, side);
        ChunkVisitor* next = visitor;
        if ((n.x | n.y | n.z) & ~15) {
            const glm::ivec3 origin = chunk.origin + (n & ~15);
            next = getVisitor(origin.x, origin.y, origin.z);
            // A loading chunk: the walk is no longer ready anyway.
            if (next == nullptr) return;
            n &= 15;
        }
        if (isWalkableBlock(next->chunk->at(n.x, n.y, n.z))) {
            if (depth + 1 < maxDistance) walkRecur(next, n.x, n.y, n.z, depth + 1);
        } else {
            const glm::ivec3 cell = next->chunk->origin + n;
            onEndpointFound(cell.x, cell.y, cell.z, sides::opposite(side), depth + 1);
        }
    }
}

void Walker::onEndpointFound(int x, int y, int z, int side, int distance) {
    for (Endpoint& e : endpoints) {
        if (e.x == x && e.y == y && e.z == z && e.side == side) {
            e.distance = std::min(e.distance, distance);
            return;
        }
    }
    endpoints.push_back({x, y, z, side, distance});
}
