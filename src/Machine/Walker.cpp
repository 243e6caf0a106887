#include "Machine/Walker.h"

#include <algorithm>
#include <array>

#include "Machine/Machine.h"
#include "Machine/Sides.h"
#include "World/Chunk.h"
#include "World/LocalWorld.h"

namespace {

// Depth tables are borrowed for one walk and handed back, per thread: every
// consumer walks its network every tick, and a fresh 4096-entry table per
// chunk per walk would be cleared only to be thrown away. An entry holds
// the number of the walk that wrote it in its high half and the depth in
// its low half, so an entry of an earlier walk reads as not reached.
struct DepthTables {
    using Table = std::array<uint64_t, Chunk::numCells>;

    std::vector<std::unique_ptr<Table>> all;
    std::vector<uint64_t*> free;
    uint32_t lastWalk = 0;

    uint32_t nextWalk() {
        if (++lastWalk == 0) {
            // After 2^32 walks the numbers come round again: forget them all.
            for (auto& table : all) table->fill(0);
            lastWalk = 1;
        }
        return lastWalk;
    }

    uint64_t* borrow() {
        if (free.empty()) {
            all.push_back(std::make_unique<Table>());
            all.back()->fill(0);
            return all.back()->data();
        }
        uint64_t* table = free.back();
        free.pop_back();
        return table;
    }

    void giveBack(uint64_t* depth) { free.push_back(depth); }
};

thread_local DepthTables depthTables;

// A stable sort by distance, counting: distances run from 2 to the walk's
// maximum distance, and every consumer walks its network every tick.
void sortByDistance(std::vector<Walker::Endpoint>& list, int maxDistance) {
    if (list.size() < 2) return;
    thread_local std::vector<uint32_t> starts;
    thread_local std::vector<Walker::Endpoint> sorted;
    starts.assign(size_t(maxDistance) + 2, 0);
    for (const Walker::Endpoint& e : list) ++starts[size_t(e.distance) + 1];
    for (size_t d = 1; d < starts.size(); ++d) starts[d] += starts[d - 1];
    sorted.resize(list.size());
    for (const Walker::Endpoint& e : list) sorted[starts[size_t(e.distance)]++] = e;
    std::copy(sorted.begin(), sorted.end(), list.begin());
}

}  // namespace

Walker::Walker(LocalWorld& world, int maxDistance) : world(&world), maxDistance(maxDistance) {}

Walker::~Walker() { returnDepthTables(); }

void Walker::returnDepthTables() {
    for (auto& v : visitors) {
        if (v->depth != nullptr) depthTables.giveBack(v->depth);
        v->depth = nullptr;
    }
}

uint32_t Walker::depthOf(const ChunkVisitor& visitor, int cell) const {
    const uint64_t entry = visitor.depth[cell];
    return uint32_t(entry >> 32) == walkNumber ? uint32_t(entry) : 0;
}

void Walker::performWalk(int x, int y, int z) {
    walkNumber = depthTables.nextWalk();
    endpoints.reserve(32);
    ChunkVisitor* visitor = getVisitor(x & ~15, y & ~15, z & ~15);
    // The start cell is not asked whether it is walkable: the caller found it.
    if (visitor != nullptr && maxDistance > 1) walkRecur(visitor, x & 15, y & 15, z & 15, 1);
    // The depths are only needed during the walk; the chunks stay held.
    returnDepthTables();
    if (!ready) return;
    sortByDistance(endpoints, maxDistance);
    prepareEndpoints(endpoints.size());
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
    visitor->depth = depthTables.borrow();
    visitors.push_back(std::move(visitor));
    return visitors.back().get();
}

void Walker::walkRecur(ChunkVisitor* visitor, int x, int y, int z, int depth) {
    const int cell = Chunk::cellIndex(x, y, z);
    const uint32_t reached = depthOf(*visitor, cell);
    if (reached != 0 && reached <= uint32_t(depth)) return;
    visitor->depth[cell] = (uint64_t(walkNumber) << 32) | uint32_t(depth);
    // An endpoint belongs to the one pipe cell it touches on its side, so
    // only a cell walked again can meet endpoints already found.
    const bool again = reached != 0;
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
            const glm::ivec3 found = next->chunk->origin + n;
            const int foundSide = sides::opposite(side);
            if (again) onEndpointFound(found.x, found.y, found.z, foundSide, depth + 1);
            else endpoints.push_back({found.x, found.y, found.z, foundSide, depth + 1});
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

std::shared_ptr<Machine> Walker::machineAt(int x, int y, int z) {
    const glm::ivec3 origin(x & ~15, y & ~15, z & ~15);
    for (auto& v : visitors) {
        if (v->chunk->origin != origin) continue;
        // A machine still in the world stands on its machine block, so a
        // machine found here is the one the world would give.
        if (const std::shared_ptr<Machine>* found = v->chunk->findMachine(Chunk::cellIndex(x & 15, y & 15, z & 15))) {
            return *found;
        }
        break;
    }
    return world->getMachine(x, y, z);
}
