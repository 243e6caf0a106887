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

void DecorationGenerator::generate(ChunkCells& chunk, const ColumnTops& around) {
    if (chunk.originZ < 0) return;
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

void DecorationGenerator::spawn(Decoration::Builder& builder, TunnelGenerator::Probe& tunnels,
                                const ColumnTops& around, int cx, int cy) {
    int32_t tops[16 * 16];
    for (int j = 0; j < 16; ++j) {
        for (int i = 0; i < 16; ++i) tops[16 * j + i] = around.at(int(uint32_t(cx) + uint32_t(i)), int(uint32_t(cy) + uint32_t(j)));
    }

    // Decorations write from the surface cell up to maxRise above the base,
    // and only on columns at or above sea level: skip cells that cannot
    // reach this chunk (building them would write nothing here).
    const auto [lowest, highest] = std::minmax_element(tops, tops + 256);
    const int64_t chunkBottom = builder.chunk.originZ, chunkTop = chunkBottom + 15;
    if (*highest < -1 || int64_t(*highest) + 1 + Decoration::maxRise < chunkBottom || *lowest > chunkTop) return;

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
