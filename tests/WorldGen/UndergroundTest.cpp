/*
 * Checks the underground pass on chunks of seed 21: which ores appear at which depths and how
 * many, that marble fills whole 32-cell cubes only within a band of depths, and that veins spread
 * only through stone. Each test fills chunks with one block through test::filled, runs
 * underground.generate or generateVein on them, and counts cells by name with test::countOf. The
 * ids behind those names come from the fixture's shared block table.
 */
#include <set>

#include <gtest/gtest.h>

#include "WorldGenFixture.h"

namespace {
// maxZ is the highest chunk origin z at which the ore may appear, and maxVeins × maxSize caps its
// cells in one chunk; silverOre, for example, may appear only at z ≤ −64 and then in at most 2 × 4
// = 8 cells.
struct OreKind {
    const char* name;
    int maxZ, maxVeins, maxSize;
};
const OreKind oreKinds[] = {
    {"main:stoneIronOre", 0, 3, 16}, {"main:dirt", 0, 2, 5},         {"main:copperOre", -32, 1, 16},
    {"main:coalOre", 0, 2, 16},      {"main:leadOre", -48, 1, 6},     {"main:tinOre", -32, 3, 16},
    {"main:silverOre", -64, 2, 4},   {"main:uraniumOreX", -144, 1, 2}, {"main:diamondOreX", -80, 2, 4},
    {"main:nickelOre", -48, 2, 8},   {"main:goldOre", -64, 1, 6},
};
}  // namespace

TEST(UndergroundGenerator, OresByDepthWithinTheirLimits) {
    auto generator = test::makeGenerator(21);
    std::set<std::string> seen;
    // Fourteen depths from −16 down to −224, each with 12 chunks in a 4 × 3 grid; i = 5 gives x =
    // 4096 + 16 = 4112 and y = 16 − 640 = −624.
    for (int z = -16; z >= -224; z -= 16) {
        for (int i = 0; i < 12; ++i) {
            int x = 16 * (i % 4) + 4096, y = 16 * (i / 4) - 640;
            ChunkCells chunk = test::filled(x, y, z, "main:stone");
            generator->underground.generate(chunk);
            // A chunk turned wholly to marble is skipped; any other chunk must hold no marble at
            // all.
            if (test::countOf(chunk, "main:stoneMarble") == ChunkCells::numCells) continue;
            ASSERT_EQ(test::countOf(chunk, "main:stoneMarble"), 0);
            int ore = 0;
            for (const OreKind& kind : oreKinds) {
                int count = test::countOf(chunk, kind.name);
                ore += count;
                // A chunk shallower than the ore's limit must lack it: copperOre at z = −16 is
                // above −32.
                if (z > kind.maxZ) {
                    EXPECT_EQ(count, 0) << kind.name << " at " << z;
                } else {
                    EXPECT_LE(count, kind.maxVeins * kind.maxSize) << kind.name << " at " << z;
                    if (count) seen.insert(kind.name);
                }
            }
            // Every cell is either a listed ore or still stone, so the pass places nothing else,
            // and each non-marble chunk gets some ore.
            EXPECT_EQ(ore + test::countOf(chunk, "main:stone"), ChunkCells::numCells);
            EXPECT_GT(ore, 0);
        }
    }
    // Across all depths, every one of the 11 kinds must show up at least once.
    EXPECT_EQ(seen.size(), std::size(oreKinds));
}

TEST(UndergroundGenerator, FillByBand) {
    auto generator = test::makeGenerator(21);
    // Above −16 nothing happens; at −16 veins grow in the terrain's stone only.
    ChunkCells top = test::filled(0, 0, 0, "main:grass");
    generator->underground.generate(top);
    EXPECT_EQ(test::countOf(top, "main:grass"), ChunkCells::numCells);
    ChunkCells surface = test::filled(0, 0, -16, "main:clay");
    generator->underground.generate(surface);
    EXPECT_EQ(test::countOf(surface, "main:clay"), ChunkCells::numCells);

    // Marble fills whole 32-cell cubes between −128 and −33, and nothing
    // below −128.
    int marble = 0, stone = 0;
    // An 8 × 8 grid of 32-cell cubes, each tested at z −128, −96 and −64.
    for (int i = 0; i < 64; ++i) {
        int x = 32 * (i % 8) - 128, y = 32 * (i / 8) + 512;
        for (int z = -128; z < -32; z += 32) {
            bool first = true, isMarble = false;
            for (int d = 0; d < 8; ++d) {
                // The bits of d pick the cube's eight chunks: bit 0 adds 16 to x, bit value 2
                // times 8 adds 16 to y, and bit value 4 times 4 adds 16 to z; d = 6 gives offsets
                // (0, 16, 16).
                ChunkCells chunk(x + 16 * (d & 1), y + 8 * (d & 2), z + 4 * (d & 4));
                generator->underground.generate(chunk);
                bool m = test::countOf(chunk, "main:stoneMarble") == ChunkCells::numCells;
                if (!m) {
                    ASSERT_EQ(test::countOf(chunk, "main:stoneMarble"), 0);
                    ASSERT_EQ(test::countOf(chunk, "main:air"), 0);
                }
                if (first) isMarble = m;
                // All eight chunks of a cube must agree with the first one on being marble.
                ASSERT_EQ(m, isMarble) << x << " " << y << " " << z;
                first = false;
            }
            (isMarble ? marble : stone)++;
        }
        // At z −144, below the band, no marble is expected.
        ChunkCells deep(x, y, -144);
        generator->underground.generate(deep);
        EXPECT_EQ(test::countOf(deep, "main:stoneMarble"), 0);
    }
    // More than 20 of the 192 cubes are expected to be marble, and stone cubes must outnumber them
    // more than twice.
    EXPECT_GT(marble, 20);
    EXPECT_GT(stone, 2 * marble);
}

TEST(UndergroundGenerator, VeinsGrowOnlyThroughStone) {
    auto generator = test::makeGenerator(21);
    UndergroundGenerator& underground = generator->underground;
    const int gold = test::blockTable().id("main:goldOre");
    ChunkCells empty(0, 0, -64);
    // The test expects a freshly built chunk to be all air and to stay so, since a vein finds no
    // stone to grow into.
    underground.generateVein(HashNode(3), empty, gold, 16);  // ends after 16 misses
    EXPECT_EQ(test::countOf(empty, "main:air"), ChunkCells::numCells);

    for (uint64_t seed = 0; seed < 50; ++seed) {
        ChunkCells chunk = test::filled(0, 0, -64, "main:stone");
        underground.generateVein(HashNode(seed), chunk, gold, 12);
        int count = test::countOf(chunk, "main:goldOre");
        EXPECT_GE(count, 1);
        EXPECT_LE(count, 12);
        // Each vein cell lies next to another towards −x, −y or −z, unless it
        // is a start cell of an attempt.
        int starts = 0;
        // A gold cell with no gold neighbour at lower x, y or z counts as a start.
        for (int z = 0; z < 16; ++z)
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    if (chunk.at(x, y, z) != gold) continue;
                    bool grown = (x > 0 && chunk.at(x - 1, y, z) == gold) || (y > 0 && chunk.at(x, y - 1, z) == gold) ||
                                 (z > 0 && chunk.at(x, y, z - 1) == gold);
                    starts += !grown;
                }
        EXPECT_GE(starts, 1);
        EXPECT_LE(starts, 12);
    }

    // Marble and other blocks stop a vein.
    ChunkCells marble = test::filled(0, 0, -64, "main:stoneMarble");
    // In a chunk of marble the vein places no gold at all.
    underground.generateVein(HashNode(1), marble, gold, 16);
    EXPECT_EQ(test::countOf(marble, "main:stoneMarble"), ChunkCells::numCells);
}
