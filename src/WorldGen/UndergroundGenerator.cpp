/*
 * Fills chunks below z −16 with stone or marble and grows ore veins through the stone of chunks at
 * z −16 and below, drawing every choice from hash nodes derived from the world generator's root
 * node. generate picks each chunk's fill, then each ore's vein count and sizes; generateVein picks
 * start cells, and walkVein grows the vein from them, all drawing on one budget of remaining cells
 * per vein.
 */
#include "WorldGen/UndergroundGenerator.h"

#include "Core/Format.h"
#include "Core/Log.h"
#include "WorldGen/WorldGenerator.h"

UndergroundGenerator::UndergroundGenerator(WorldGenerator& generator)
    : generator(generator),
      node(generator.getRootNode()(0xc954536927ee68cfull)),
      stoneId(generator.blockId("main:stone")),
      marbleId(generator.blockId("main:stoneMarble")) {
    registerOre(0xddde98dd47cf8d8bull, 0, 3, 3, 10, 16, "main:stoneIronOre");
    registerOre(0xe964e0d120e63d6bull, 0, 2, 2, 2, 5, "main:dirt");
    registerOre(0x57fae252efd2007bull, -32, 1, 1, 8, 16, "main:copperOre");
    registerOre(0x829dfb9681febf5bull, 0, 2, 2, 8, 16, "main:coalOre");
    registerOre(0x7c25e8d64e138fc1ull, -48, 1, 1, 4, 6, "main:leadOre");
    registerOre(0xdcb107753ad48ce1ull, -32, 3, 3, 10, 16, "main:tinOre");
    registerOre(0x066167eca0da8a40ull, -64, 1, 2, 2, 4, "main:silverOre");
    registerOre(0x6c30a45baae396a9ull, -144, 0, 1, 1, 2, "main:uraniumOreX");
    registerOre(0xf1f3418b51c891cbull, -80, 0, 2, 1, 4, "main:diamondOreX");
    registerOre(0x904dda25662cec5eull, -48, 2, 2, 4, 8, "main:nickelOre");
    registerOre(0xe175f1d390b4d436ull, -64, 1, 1, 2, 6, "main:goldOre");
}

void UndergroundGenerator::registerOre(unsigned long long seed, int maxZ, int minVeins, int maxVeins, int minSize,
                                       int maxSize, std::string blockName) {
    // Ranges are checked here because generate takes values modulo max − min + 1, which must be at
    // least one.
    if (minVeins < 0 || maxVeins < minVeins || minSize < 0 || maxSize < minSize) {
        crash(formatString("Bad ore $+: veins $+..$+, size $+..$+", blockName, minVeins, maxVeins, minSize, maxSize));
    }
    int32_t id = generator.blockId(blockName);
    ores.push_back({node(seed), maxZ, minVeins, maxVeins, minSize, maxSize, std::move(blockName), id});
}

void UndergroundGenerator::generate(ChunkCells& chunk) {
    const int32_t x = chunk.originX, y = chunk.originY, z = chunk.originZ;
    if (z > -16) return;
    // A chunk at exactly z −16 keeps the cells already written and only receives ores, in whatever
    // stone it holds.
    if (z < -16) {
        int32_t fill = stoneId;
        if (z >= -128) {
            // One decision per 32-cell cube.
            const HashNode cube = node(pairKey(x >> 5, y >> 5));
            // Shifting by 5 floors to the 32-cell cube, so origins at z −64 and −48 share one
            // decision, as do all chunks in the same 32 × 32 columns.
            if (cube[unsignedIndex(z >> 5)] % 100 < 20) fill = marbleId;
        }
        chunk.ids.fill(fill);
        if (fill == marbleId) return;
    }
    for (const Ore& ore : ores) {
        if (ore.maxZ < z) continue;
        const HashNode c = HashNode(ore.node.permute(pairKey(x, y)))(unsignedIndex(z));
        // Example: silver (1..2 veins) gets 1 + c[0] % 2 veins; each vein v then takes its size
        // from value 2v+1 and its node from child 2v+2, so veins never share either.
        const uint64_t veins = uint64_t(ore.minVeins) + c[0] % uint64_t(ore.maxVeins - ore.minVeins + 1);
        for (uint64_t v = 0; v < veins; ++v) {
            const int size = ore.minSize + int(c[2 * v + 1] % uint64_t(ore.maxSize - ore.minSize + 1));
            generateVein(c(2 * v + 2), chunk, ore.blockId, size);
        }
    }
}

void UndergroundGenerator::generateVein(HashNode node, ChunkCells& chunk, int blockId, int size) {
    int remaining = size;
    // Each pass either places at least one cell or charges one to the budget, so the loop ends
    // after at most size passes and a vein may end up smaller than size.
    for (uint64_t j = 0; remaining > 0; ++j) {
        const int x = int(node[4 * j + 1] & 15), y = int(node[4 * j + 2] & 15), z = int(node[4 * j + 3] & 15);
        const int before = remaining;
        // A start off stone places nothing; its walk node is then not needed.
        if (isStone(chunk, x, y, z)) walkVein(node(4 * j), chunk, x, y, z, blockId, remaining);
        if (remaining == before) --remaining;
    }
}

void UndergroundGenerator::walkVein(HashNode node, ChunkCells& chunk, int x, int y, int z, int blockId,
                                    int& remaining) {
    if (remaining == 0 || !isStone(chunk, x, y, z)) return;
    chunk.at(x, y, z) = blockId;
    --remaining;
    // Branches 0, 2 and 4 revisit this cell, no longer stone, and stop at
    // once. Cells only stop being stone and remaining only falls, so when no
    // branch can grow now none can later: the node's values are then unused.
    if (remaining == 0 || !(isStone(chunk, x + 1, y, z) || isStone(chunk, x, y + 1, z) || isStone(chunk, x, y, z + 1))) {
        return;
    }
    // The offset g % 6 rotates the branch order: with g % 6 = 4, k runs 4..9, giving +z, then +x,
    // then +y.
    const uint64_t g = node[0];
    // Every branch from this cell receives the same child, so a cell's node depends only on its
    // depth in the walk.
    const HashNode child = node(1);
    for (uint64_t k = g % 6; k < g % 6 + 6; ++k) {
        switch (k % 6) {
            case 1: walkVein(child, chunk, x + 1, y, z, blockId, remaining); break;
            case 3: walkVein(child, chunk, x, y + 1, z, blockId, remaining); break;
            case 5: walkVein(child, chunk, x, y, z + 1, blockId, remaining); break;
            default: break;
        }
    }
}
