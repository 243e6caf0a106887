/*
 * Tests the decoration shapes and the builder that writes them into one chunk. buildEverywhere
 * runs a decoration's build once for each chunk of a 3 × 3 × 4 block around the base, each time
 * with a fresh builder. It merges every non-empty cell into a map keyed by world coordinates, so a
 * whole shape can be compared with an expected map whichever chunk each cell falls in. The
 * remaining tests use a builder directly to check clipping at the chunk border, a tree's
 * seed-driven shape, a leafless cactus column and the order of overwrites.
 */
#include <map>
#include <tuple>

#include <gtest/gtest.h>

#include "WorldGenFixture.h"
#include "WorldGen/Decoration.h"

namespace {

using Cell = std::tuple<int, int, int>;
// Block name and meta of one written cell; the defaulted == lets two Cells maps be compared with
// EXPECT_EQ.
struct Content {
    std::string name;
    int meta;
    bool operator==(const Content&) const = default;
};
using Cells = std::map<Cell, Content>;

// Builds the decoration into every chunk around its base and gathers the
// non-empty cells written.
Cells buildEverywhere(WorldGenerator& generator, Decoration& decoration, HashNode node, int x, int y, int z) {
    Cells cells;
    // z & ~15 rounds down to the chunk start even for negatives (−7 & ~15 = −16). Chunks run from
    // one below the base chunk to two above in z, and one either side in x and y.
    for (int cz = (z & ~15) - 16; cz <= (z & ~15) + 32; cz += 16) {
        for (int cy = (y & ~15) - 16; cy <= (y & ~15) + 16; cy += 16) {
            for (int cx = (x & ~15) - 16; cx <= (x & ~15) + 16; cx += 16) {
                ChunkCells chunk(cx, cy, cz);
                // Each chunk gets its own builder, while the node and base stay the same, so the
                // merged map is the shape as it lands across all chunks.
                Decoration::Builder builder(generator, chunk);
                decoration.build(builder, node, x, y, z);
                for (int lz = 0; lz < 16; ++lz)
                    for (int ly = 0; ly < 16; ++ly)
                        for (int lx = 0; lx < 16; ++lx) {
                            // A cell with id 0 and meta 0 is taken as empty and skipped; an id 0
                            // with a nonzero meta is still recorded.
                            if (chunk.at(lx, ly, lz) == 0 && chunk.meta(lx, ly, lz) == 0) continue;
                            cells[{cx + lx, cy + ly, cz + lz}] = {test::blockTable().name(chunk.at(lx, ly, lz)),
                                                                  chunk.meta(lx, ly, lz)};
                        }
            }
        }
    }
    return cells;
}

}  // namespace

TEST(Decoration, BuilderWritesOnlyInsideItsChunk) {
    auto generator = test::makeGenerator(1);
    // This chunk spans x 32..47, y −16..−1 and z 0..15.
    ChunkCells chunk(32, -16, 0);
    Decoration::Builder builder(*generator, chunk);
    // Each of these cells lies one step outside the chunk on a single axis (x, then y, then z,
    // each at both ends), so none may be written.
    for (auto [x, y, z] : {Cell{31, -16, 0}, {48, -1, 15}, {32, -17, 0}, {47, 0, 0}, {32, -16, -1}, {47, -1, 16}}) {
        builder.place(x, y, z, "main:stone", 3);
    }
    EXPECT_EQ(test::countOf(chunk, "main:air"), ChunkCells::numCells);
    // The first cells inside the chunk at its far and near corners map to local (15, 15, 15) and
    // (0, 0, 0).
    builder.place(47, -1, 15, "main:stone", 3);
    builder.place(32, -16, 0, "main:dirt", 0);
    EXPECT_EQ(chunk.at(15, 15, 15), test::blockTable().id("main:stone"));
    EXPECT_EQ(chunk.meta(15, 15, 15), 3);
    EXPECT_EQ(chunk.at(0, 0, 0), test::blockTable().id("main:dirt"));
    // Boxes far out in the coordinate range compare without overflow.
    EXPECT_FALSE(builder.touches(INT32_MAX - 3, 0, 0, INT32_MAX, 0, 0));
    // The first box lies wholly past x 47 and must not touch the chunk. The second spans every x
    // through the chunk's first y and z layer, so it must.
    EXPECT_TRUE(builder.touches(INT32_MIN, -16, 0, INT32_MAX, -16, 0));
}

TEST(Decoration, TreeShapeFollowsItsSeed) {
    auto generator = test::makeGenerator(1);
    Tree oak(3, 13, "main:oakLog", 2, 4, "main:leaves", true);
    // radius = 2 + (s >> 32) mod 2 = 3, extra trunk = 3 + (s >> 16) mod 10 = 7.
    const uint64_t seed = uint64_t(5) << 32 | uint64_t(14) << 16 | 0x1234;
    const int x = 15, y = 31, z = 2;  // on a chunk corner column
    // x 15 and y 31 are the last column of their chunks, so a radius-3 ball spills into x 16..18
    // and y 32..34 of the neighbouring chunk columns.
    Cells cells = buildEverywhere(*generator, oak, HashNode(seed), x, y, z);

    // top = 7 + 3 + 2 = 12. Logs run from z − 1 = 1 up to 11, and the leaf ball of radius 3 is
    // centred at z 11, one below top.
    const int radius = 3, top = 7 + radius + z;
    Cells expected;
    for (int dz = -radius; dz <= radius; ++dz)
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx) {
                if (dx * dx + dy * dy + dz * dz <= radius * radius) expected[{x + dx, y + dy, top - 1 + dz}] = {"main:leaves", 0};
            }
    // Logs are written after the leaves, so cells the trunk shares with the ball hold logs, as the
    // builder keeps the later write.
    for (int tz = z - 1; tz < top; ++tz) expected[{x, y, tz}] = {"main:oakLog", Tree::grownTrunkMeta};
    EXPECT_EQ(cells, expected);
}

TEST(Decoration, CactusIsABareColumnOnTheSurface) {
    auto generator = test::makeGenerator(1);
    Tree cactus(1, 5, "main:cactusLog", 0, 1, "main:air", false);
    for (uint64_t extra = 0; extra < 4; ++extra) {
        // Only bits 16 and up of the seed are set, giving extra values 0..3. Here the trunk starts
        // at the base z 4, not one below it as the oak's does.
        Cells cells = buildEverywhere(*generator, cactus, HashNode(extra << 16), 100, -7, 4);
        Cells expected;
        // Trunk 1 + extra cells; its one leaf, air, lies under the top log.
        for (int z = 4; z < 4 + 1 + int(extra); ++z) expected[{100, -7, z}] = {"main:cactusLog", 1};
        EXPECT_EQ(cells, expected) << extra;
    }
}

TEST(Decoration, LaterDecorationsOverwriteEarlierOnes) {
    auto generator = test::makeGenerator(1);
    ChunkCells chunk(0, 0, 0);
    Decoration::Builder builder(*generator, chunk);
    SingleBlockDecoration tulip("main:tulip", 0);
    Tree birch(10, 25, "main:birchLog", 2, 4, "main:leaves", true);
    // The birch built at the same base replaces the tulip with a grown log (meta 1), and its trunk
    // also reaches z 0.
    tulip.build(builder, HashNode(0), 8, 8, 1);
    birch.build(builder, HashNode(0), 8, 8, 1);
    EXPECT_EQ(chunk.at(8, 8, 1), test::blockTable().id("main:birchLog"));
    EXPECT_EQ(chunk.meta(8, 8, 1), 1);
    EXPECT_EQ(chunk.at(8, 8, 0), test::blockTable().id("main:birchLog"));
    // Building the tulip again replaces the log and sets meta back to 0: the last build wins
    // whatever its kind.
    tulip.build(builder, HashNode(0), 8, 8, 1);
    EXPECT_EQ(chunk.at(8, 8, 1), test::blockTable().id("main:tulip"));
    EXPECT_EQ(chunk.meta(8, 8, 1), 0);
}
