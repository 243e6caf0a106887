/*
 * Checks where the decoration step puts plants and logs in generated chunks. Across several
 * surface biomes and a mountain area, it reads stacked chunks of each column and compares the cell
 * above the terrain top with the lake and tunnel tests. It also counts grown logs and checks their
 * meta. A shared set of block names decides what counts as standing on the surface. The last test
 * runs the decoration step alone on a chunk below z 0 and on the chunk at z 0 of the same column.
 */
#include <set>

#include <gtest/gtest.h>

#include "WorldGenFixture.h"

namespace {
// Block names the surface tests treat as a decoration; both look up the cell at top + 1 in this
// set.
const std::set<std::string> standing = {"main:tulip",          "main:tallGrass", "main:oysterMushroom",
                                        "main:agaricMushroom", "main:oakLog",    "main:birchLog",
                                        "main:cactusLog"};
}

// Surface chunks of forests, a desert and hills: nothing stands under sea
// level or on a cell that tunnels carved, and grown logs carry meta 1.
TEST(DecorationGenerator, DecorationsStandOnSolidGroundAboveTheLakes) {
    auto generator = test::makeGenerator(12);
    BiomeAllocator& b = generator->biomes;
    const test::BlockTable& table = test::blockTable();
    int decorations = 0, logs = 0, lakeColumns = 0, caveColumns = 0;
    // The C-style casts give each biome member the same Biome* type for the initializer list. Each
    // biome gets its own search, so the lake and tunnel counts mix all four biomes.
    for (Biome* wanted : {(Biome*)&b.oakForest, (Biome*)&b.birchForest, (Biome*)&b.desert, (Biome*)&b.hills}) {
        test::Column cell = test::findCell(*generator, [&](Biome* biome) { return biome == wanted; }, 1500, -2500);
        for (int i = 0; i < 16; ++i) {
            // i runs over a 4 × 4 block of chunk columns, starting 16 cells below and left of the
            // found cell. For i = 5 both offsets are 16·1 − 16 = 0, which is the found cell's own
            // column.
            const int cx = cell.x + 16 * (i % 4) - 16, cy = cell.y + 16 * (i / 4) - 16;
            // Four stacked chunks cover z −16 to 47, so the cell above any top from −17 to 46 can
            // be read.
            ChunkCells chunks[4] = {test::generated(*generator, cx, cy, -16), test::generated(*generator, cx, cy, 0),
                                    test::generated(*generator, cx, cy, 16), test::generated(*generator, cx, cy, 32)};
            auto name = [&](int lx, int ly, int z) -> std::string {
                // Heights outside the four chunks give "?". That name is in no set, so a top above
                // 46 counts as undecorated instead of indexing past the array.
                if (z < -16 || z >= 48) return "?";
                // (z + 16) / 16 picks the chunk and (z + 16) % 16 the layer. For z = −1 that is
                // chunk 0, layer 15; for z = 20 it is chunk 2, layer 4.
                return table.name(chunks[(z + 16) / 16].at(lx, ly, (z + 16) % 16));
            };
            for (int ly = 0; ly < 16; ++ly)
                for (int lx = 0; lx < 16; ++lx) {
                    const int x = cx + lx, y = cy + ly, t = generator->terrain.getTopZ(x, y);
                    const bool decorated = standing.count(name(lx, ly, t + 1)) != 0;
                    decorations += decorated;
                    // A top of −2 or lower is a lake column (the terrain test shows water at −1
                    // over such tops), so nothing may stand there.
                    if (t < -1) {
                        ++lakeColumns;
                        EXPECT_FALSE(decorated) << x << " " << y;
                    }
                    // The tunnel test is asked at the top cell itself, so a surface that tunnels
                    // carved away must also stay bare.
                    if (generator->tunnels.isInsideTunnel(x, y, t)) {
                        ++caveColumns;
                        EXPECT_FALSE(decorated) << x << " " << y;
                    }
                    // The surface cell under anything standing is solid.
                    if (decorated) {
                        EXPECT_NE(name(lx, ly, t), "main:air") << x << " " << y;
                    }
                    // Every log in the four chunks, on a decorated column or not, must carry meta
                    // 1.
                    for (int z = -16; z < 48; ++z) {
                        std::string n = name(lx, ly, z);
                        if (n == "main:oakLog" || n == "main:birchLog" || n == "main:cactusLog") {
                            ++logs;
                            EXPECT_EQ(chunks[(z + 16) / 16].meta(lx, ly, (z + 16) % 16), 1);
                        }
                    }
                }
        }
    }
    // These lower bounds show the area really held decorations, logs, lakes and caves, so the
    // per-column checks above did not pass on an empty sample.
    EXPECT_GT(decorations, 500);
    EXPECT_GT(logs, 100);
    EXPECT_GT(lakeColumns, 0);
    EXPECT_GT(caveColumns, 0);
}

// Under mountains tunnels carve the chunk at z 16 whole, up to z 31: caves
// open there, and no decoration stands on a surface cell they removed (the
// tunnel test of the decoration step reads the same cells).
TEST(DecorationGenerator, CavesUnderMountainsReachAboveSixteenAndCarryNothing) {
    auto generator = test::makeGenerator(12);
    const test::BlockTable& table = test::blockTable();
    test::Column mountains = test::findCell(
        *generator, [&](Biome* biome) { return biome == &generator->biomes.mountains; }, -800, 900);
    int carvedAbove16 = 0, carvedSurfaces = 0, decorations = 0;
    for (int i = 0; i < 100; ++i) {
        // A 10 × 10 block of chunk columns starting five chunks (80 cells) back in x and y from
        // the found cell.
        const int cx = mountains.x + 16 * (i % 10) - 80, cy = mountains.y + 16 * (i / 10) - 80;
        // Chunks at 0, 16 and 32 cover z 0..47; outside that range name gives "?".
        ChunkCells chunks[3] = {test::generated(*generator, cx, cy, 0), test::generated(*generator, cx, cy, 16),
                                test::generated(*generator, cx, cy, 32)};
        auto name = [&](int lx, int ly, int z) -> std::string {
            if (z < 0 || z >= 48) return "?";
            // z / 16 picks the chunk and z % 16 its layer, which is valid only because z is at
            // least 0 here.
            return table.name(chunks[z / 16].at(lx, ly, z % 16));
        };
        for (int ly = 0; ly < 16; ++ly)
            for (int lx = 0; lx < 16; ++lx) {
                const int x = cx + lx, y = cy + ly, t = generator->terrain.getTopZ(x, y);
                // From z 17 up to the top, capped at 31, a cell must be air exactly where the
                // tunnel test says inside. A top below 17 skips the loop, and ASSERT_EQ ends the
                // test at the first cell that differs.
                for (int z = 17; z <= std::min(t, 31); ++z) {
                    const bool carved = name(lx, ly, z) == "main:air";
                    carvedAbove16 += carved;
                    ASSERT_EQ(carved, generator->tunnels.isInsideTunnel(x, y, z)) << x << " " << y << " " << z;
                }
                const bool decorated = standing.count(name(lx, ly, t + 1)) != 0;
                decorations += decorated;
                // A surface cell that reads as air means the tunnels removed the top itself. t is
                // kept inside the three chunks' range before reading it.
                if (t >= 0 && t < 48 && name(lx, ly, t) == "main:air") {
                    ++carvedSurfaces;
                    EXPECT_FALSE(decorated) << x << " " << y << " " << t;
                }
            }
    }
    EXPECT_GT(carvedAbove16, 1000);
    EXPECT_GT(carvedSurfaces, 100);
    EXPECT_GT(decorations, 100);
}

TEST(DecorationGenerator, NothingBelowSeaLevelChunks) {
    auto generator = test::makeGenerator(12);
    test::Column forest = test::findCell(
        *generator, [&](Biome* biome) { return biome == &generator->biomes.birchForest; }, 0, 0);
    // A chunk at z −16 starts as all stone and stays all stone after the decoration step, so
    // nothing is placed in the chunk below z 0.
    ChunkCells chunk = test::filled(forest.x, forest.y, -16, "main:stone");
    generator->decorations.generate(chunk);
    EXPECT_EQ(test::countOf(chunk, "main:stone"), ChunkCells::numCells);
    // The same column cell does get decorations in its chunk at 0.
    ChunkCells above(forest.x, forest.y, 0);
    generator->decorations.generate(above);
    // Fewer air cells than the chunk holds means at least one block was placed into the empty
    // chunk.
    EXPECT_LT(test::countOf(above, "main:air"), ChunkCells::numCells);
}
