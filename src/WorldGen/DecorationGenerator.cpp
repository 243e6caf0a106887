#include "WorldGen/DecorationGenerator.h"

#include <algorithm>
#include <array>

#include "WorldGen/WorldGenerator.h"

DecorationGenerator::DecorationGenerator(WorldGenerator& generator)
    : generator(generator), node(generator.getRootNode()[0x0bbd9150474c3fbcull]) {}

void DecorationGenerator::generate(ChunkCells& chunk) {
    if (chunk.originZ < 0) return;
    generate(chunk, ColumnTops::aroundCell(generator.terrain, chunk.originX, chunk.originY));
}

namespace {
// The tops of the column cell at (cx, cy), row by row.
void cellTops(const ColumnTops& around, int cx, int cy, int32_t (&tops)[16 * 16]) {
    for (int j = 0; j < 16; ++j) {
        for (int i = 0; i < 16; ++i) tops[16 * j + i] = around.at(int(uint32_t(cx) + uint32_t(i)), int(uint32_t(cy) + uint32_t(j)));
    }
}

// Decorations write from the surface cell up to maxRise above the base, and
// only on columns at or above sea level: whether a cell with these tops can
// write into the chunk.
bool canReach(const int32_t (&tops)[16 * 16], const ChunkCells& chunk) {
    const auto [lowest, highest] = std::minmax_element(tops, tops + 256);
    const int64_t chunkBottom = chunk.originZ, chunkTop = chunkBottom + 15;
    return !(*highest < -1 || int64_t(*highest) + 1 + Decoration::maxRise < chunkBottom || *lowest > chunkTop);
}
}  // namespace

void DecorationGenerator::generate(ChunkCells& chunk, const ColumnTops& around) {
    if (chunk.originZ < 0) return;
    prefetchProbedSlabs(chunk, around);
    Decoration::Builder builder(generator, chunk);
    TunnelGenerator::Probe tunnels(generator.tunnels);
    for (int dx = -16; dx <= 16; dx += 16) {
        for (int dy = -16; dy <= 16; dy += 16) {
            spawn(builder, tunnels, around, int(uint32_t(chunk.originX) + uint32_t(dx)),
                  int(uint32_t(chunk.originY) + uint32_t(dy)));
        }
    }
}

void DecorationGenerator::generateSpawnedFromChunk(Decoration::Builder& builder, int originX, int originY) {
    TunnelGenerator::Probe tunnels(generator.tunnels);
    spawn(builder, tunnels, ColumnTops(generator.terrain, originX, originY, 16, 16), originX, originY);
}

template <typename Visit>
void DecorationGenerator::forEachCellAcrossEdges(const ChunkCells& chunk, const Visit& visit) {
    auto regionOf = [](int v) { return TunnelGenerator::regionOf(uint32_t(v)); };
    for (int dx = -16; dx <= 16; dx += 16) {
        for (int dy = -16; dy <= 16; dy += 16) {
            const int cx = int(uint32_t(chunk.originX) + uint32_t(dx)), cy = int(uint32_t(chunk.originY) + uint32_t(dy));
            if (regionOf(cx) != regionOf(chunk.originX) || regionOf(cy) != regionOf(chunk.originY)) visit(cx, cy);
        }
    }
}

void DecorationGenerator::prefetchSlabsAcrossEdges(const ChunkCells& chunk) {
    if (chunk.originZ < 0 || chunk.originZ > TunnelGenerator::highestCarvedChunkZ) return;
    forEachCellAcrossEdges(chunk, [&](int cx, int cy) { generator.tunnels.prefetchGridAt(cx, cy, 0); });
}

void DecorationGenerator::prefetchProbedSlabs(const ChunkCells& chunk, const ColumnTops& around) {
    // A decoration asks whether the surface cell of its column (top −1 and
    // up) is carved. Only the slab at z 0 (tops 0 to 31) is entered ahead:
    // tops of −1 (in the slab at −32) are few, and a cell often picks none
    // of them, so computing that slab ahead would mostly be wasted. The
    // chunk's own region's slab was entered with the chunk (see
    // WorldGenerator::generate): only cells across a region edge can need
    // another one.
    forEachCellAcrossEdges(chunk, [&](int cx, int cy) {
        int32_t tops[16 * 16];
        cellTops(around, cx, cy, tops);
        if (!canReach(tops, chunk)) return;
        if (std::any_of(tops, tops + 256, [](int32_t t) { return t >= 0 && t <= TunnelGenerator::highestCarvedZ; })) {
            generator.tunnels.prefetchGridAt(cx, cy, 0);
        }
    });
}

void DecorationGenerator::spawn(Decoration::Builder& builder, TunnelGenerator::Probe& tunnels,
                                const ColumnTops& around, int cx, int cy) {
    int32_t tops[16 * 16];
    cellTops(around, cx, cy, tops);
    // Skip cells that cannot reach this chunk (building them would write
    // nothing here).
    if (!canReach(tops, builder.chunk)) return;

    const HashNode n(node[pairKey(cx, cy)]);
    DecorationList list;
    list.reserve(64);
    generator.biomes.at(cx, cy)->getDecorations(list, n(0));

    std::array<bool, 256> used{};
    for (size_t e = 1; e <= list.size(); ++e) {
        const HashNode child = n(e);
        const unsigned b = unsigned(child.getSeed() & 0xff);
        if (used[b]) continue;
        used[b] = true;  // used up even when nothing is built on it
        const int x = int(uint32_t(cx) + (b & 15)), y = int(uint32_t(cy) + (b >> 4));
        const int t = tops[b];
        if (t + 1 >= 0 && !tunnels.isInsideTunnel(x, y, t)) list[e - 1]->build(builder, child, x, y, t + 1);
    }
}
