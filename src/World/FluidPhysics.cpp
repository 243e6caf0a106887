#include "World/FluidPhysics.h"

#include "World/Chunk.h"
#include "World/World.h"

FluidPhysics::FluidPhysics(World& world, int x, int y, int z)
    : world(world), start(x, y, z), minZ(z), maxZ(z) {
    std::shared_ptr<Chunk> chunk = world.getChunk(x & ~15, y & ~15, z & ~15, false, false);
    if (!chunk || chunk->isLoading()) {
        loadingInProgress = true;
        return;
    }
    fluidId = chunk->at(x & 15, y & 15, z & 15);
    gather();
}

FluidPhysics::ChunkInfo* FluidPhysics::getChunkInfo(int x, int y, int z) {
    for (ChunkInfo& info : chunks) {
        if (info.chunk->origin == glm::ivec3(x, y, z)) return &info;
    }
    std::shared_ptr<Chunk> chunk = world.getChunk(x, y, z, true, false);
    if (!chunk || chunk->isLoading()) return nullptr;
    chunk->retain();
    chunks.push_front(ChunkInfo{std::move(chunk), {}});
    return &chunks.front();
}

void FluidPhysics::gather() {
    // Each entry is one call of the walk: x, y, z and the side of the step.
    // Popping the last pushed entry first and pushing a cell's steps in
    // reverse order begins the calls in exactly the order of the recursion,
    // and every check of a call happens when it begins, as it would there.
    std::vector<std::array<int32_t, 4>> pending{{start.x, start.y, start.z, -1}};
    while (!pending.empty()) {
        const std::array<int32_t, 4> step = pending.back();
        pending.pop_back();
        walk(step[0], step[1], step[2], step[3], pending);
    }
}

void FluidPhysics::walk(int x, int y, int z, int side, std::vector<std::array<int32_t, 4>>& pending) {
    // Every cell holds at least one unit: the body never needs more cells
    // than its total plus one.
    if (count > total) return;
    ChunkInfo* info = getChunkInfo(x & ~15, y & ~15, z & ~15);
    if (info == nullptr) {
        loadingInProgress = true;
        return;
    }
    const int cell = Chunk::cellIndex(x & 15, y & 15, z & 15);
    const int32_t id = info->chunk->ids[cell];
    const bool fluid = id == fluidId;
    // Air is never taken in by a step upwards: air above the body is not
    // part of it.
    if (!fluid && !(id == 0 && side != 5)) return;
    if (info->taken[cell]) return;
    info->taken[cell] = 1;
    ++count;
    if (fluid) total += int32_t(info->chunk->metas[cell]) + 1;
    if (z < minZ) minZ = z;
    if (z > maxZ) maxZ = z;
    layers[z].emplace_back(x, y, z);

    // The steps in reverse order of the recursion, so the first is popped first.
    if (fluid) {
        pending.push_back({x, y, z + 1, 5});
        pending.push_back({x, y, z - 1, 4});
    }
    pending.push_back({x, y + 1, z, 3});
    pending.push_back({x, y - 1, z, 2});
    pending.push_back({x + 1, y, z, 1});
    pending.push_back({x - 1, y, z, 0});
}

void FluidPhysics::update() {
    if (loadingInProgress) return;
    int64_t remaining = total;
    for (int32_t z = minZ; z <= maxZ; ++z) {
        auto found = layers.find(z);
        if (found == layers.end() || found->second.empty()) continue;
        const std::vector<glm::ivec3>& cells = found->second;
        const int64_t n = int64_t(cells.size());
        if (remaining == 0) {
            for (const glm::ivec3& cell : cells) writeCell(cell, 0, 0);
        } else if (n * 256 > remaining) {
            // The first layer that cannot be filled shares what is left; the
            // first cells in gathering order take one unit more.
            const int64_t base = remaining / n;
            int64_t spare = remaining % n;
            for (const glm::ivec3& cell : cells) {
                int64_t share = base;
                if (spare > 0) {
                    ++share;
                    --spare;
                }
                if (share == 0) writeCell(cell, 0, 0);
                else writeCell(cell, fluidId, uint8_t(share - 1));
                remaining -= share;
            }
        } else {
            remaining -= n * 256;
            for (const glm::ivec3& cell : cells) writeCell(cell, fluidId, 255);
        }
    }
}

void FluidPhysics::writeCell(const glm::ivec3& cell, int32_t id, uint8_t meta) {
    ChunkInfo* info = getChunkInfo(cell.x & ~15, cell.y & ~15, cell.z & ~15);
    if (info == nullptr) return;  // every cell of the body lies in a touched chunk
    Chunk& chunk = *info->chunk;
    const int lx = cell.x & 15, ly = cell.y & 15, lz = cell.z & 15;
    const bool changed = chunk.at(lx, ly, lz) != id || chunk.meta(lx, ly, lz) != meta;
    const bool idChanged = chunk.at(lx, ly, lz) != id;
    chunk.at(lx, ly, lz) = id;
    chunk.meta(lx, ly, lz) = meta;
    chunk.meshDirty.exchange(true);
    chunk.markNeedsSaving();
    if (!changed) return;

    // Like any other edit of a border cell: the face plane follows the id and
    // the neighbour's mesh is redone.
    const glm::ivec3 origin = chunk.origin;
    if (lx == 0 || lx == 15) {
        if (idChanged) chunk.onSurface(lx == 0 ? 0 : 1, ly, lz).exchange(id);
        world.markChunkDirty(origin.x + (lx == 0 ? -16 : 16), origin.y, origin.z);
    }
    if (ly == 0 || ly == 15) {
        if (idChanged) chunk.onSurface(ly == 0 ? 2 : 3, lx, lz).exchange(id);
        world.markChunkDirty(origin.x, origin.y + (ly == 0 ? -16 : 16), origin.z);
    }
    if (lz == 0 || lz == 15) {
        if (idChanged) chunk.onSurface(lz == 0 ? 4 : 5, lx, ly).exchange(id);
        world.markChunkDirty(origin.x, origin.y, origin.z + (lz == 0 ? -16 : 16));
    }
    world.onBlockGridUpdated(cell.x, cell.y, cell.z, id, meta);
}
