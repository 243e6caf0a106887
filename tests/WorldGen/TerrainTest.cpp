/*
 * Tests the terrain step. Region grids of 256 × 256 column tops must match the per-column top, and
 * an area across region borders must read each region. A column's top is the biome's height range
 * scaled by fractal noise and floored. Generated cells must show grass, dirt, clay, water, sand or
 * oil according to top height and biome. findColumn scans one region's grid for the first column a
 * predicate accepts.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "WorldGenFixture.h"
#include "WorldGen/Perlin2D.h"

TEST(TerrainGenerator, RegionGridsMatchTheColumnDefinition) {
    auto generator = test::makeGenerator(9);
    TerrainGenerator& terrain = generator->terrain;
    // Region origins include INT32_MIN and the highest multiple of 256 below INT32_MAX.
    for (auto [rx, ry] : {std::pair{0, 0}, {-256, 4096}, {INT32_MIN, (INT32_MAX & ~255)}}) {
        auto grid = terrain.gridAt(rx, ry);
        // Every 97th of the 65536 columns is checked, so samples fall on many rows and many x
        // values.
        for (int i = 0; i < 65536; i += 97) {
            int lx = i & 255, ly = i >> 8;
            // The addition is done in uint32_t and cast back, so no signed overflow can arise at
            // the extreme regions.
            int x = int(uint32_t(rx) + uint32_t(lx)), y = int(uint32_t(ry) + uint32_t(ly));
            // Column (lx, ly) sits at index ly·256 + lx in the grid.
            ASSERT_EQ(grid->heights[size_t(ly * 256 + lx)], terrain.computeTopZ(x, y)) << x << ", " << y;
            ASSERT_EQ(terrain.getTopZ(x, y), grid->heights[size_t(ly * 256 + lx)]);
        }
    }
    // An area across a region corner reads each column of its region.
    int32_t area[20 * 20];
    // The 20 × 20 area from (−10, 246) spans x −10..9 and y 246..265. It crosses x 0 and y 256, so
    // it reads four regions.
    terrain.getTopZArea(-10, 246, 20, 20, area);
    for (int j = 0; j < 20; ++j)
        for (int i = 0; i < 20; ++i) ASSERT_EQ(area[j * 20 + i], terrain.getTopZ(-10 + i, 246 + j));
}

TEST(TerrainGenerator, CellCentresTakeTheirOwnRange) {
    auto generator = test::makeGenerator(9);
    // The terrain's own noise, rebuilt from the root node.
    Perlin2D noise(HashNode(generator->getRootNode()[0x4245f12429374a80ull]));
    int seen = 0;
    for (int i = 0; i < 400; ++i) {
        // Spread over 4 × 4 regions away from the steppe square.
        int x = 2048 + ((i * 1237) & 1023 & ~15), y = -3072 + ((i * 3371) & 1023 & ~15);
        // After the low four bits are cleared, adding 8 puts each point at the middle of its
        // 16-cell lattice cell.
        x += 8;
        y += 8;
        Biome* biome = generator->biomes.at(x, y);
        float n = noise.sampleFractal(x, y, 4, 2.0, 0.5);
        // Top = min + (max − min)·n, floored; with min 2, max 10 and n 0.5 that is floor(6) = 6.
        float h = (biome->getMaxHeight() - biome->getMinHeight()) * n + biome->getMinHeight();
        EXPECT_EQ(generator->terrain.getTopZ(x, y), int(std::floor(h))) << x << ", " << y;
        // Non-steppe points are counted so the bound below shows the check covered other biomes.
        seen += biome != &generator->biomes.steppe;
    }
    EXPECT_GT(seen, 100);
}

namespace {
// The first column of a region whose top satisfies the test.
bool findColumn(WorldGenerator& generator, int rx, int ry, const std::function<bool(int, int, int)>& wanted, int& x,
                int& y) {
    auto grid = generator.terrain.gridAt(rx, ry);
    // Columns are tried row by row. x and y are written for every try, so on false they hold the
    // last column of the region.
    for (int i = 0; i < 65536; ++i) {
        x = rx + (i & 255);
        y = ry + (i >> 8);
        if (wanted(x, y, grid->heights[size_t(i)])) return true;
    }
    return false;
}
}  // namespace

TEST(TerrainGenerator, SurfaceGroundLakesAndStone) {
    auto generator = test::makeGenerator(9);
    const test::BlockTable& table = test::blockTable();
    test::Column forest = test::findCell(
        *generator, [&](Biome* b) { return b == &generator->biomes.oakForest || b == &generator->biomes.birchForest; },
        3000, 3000);
    int x, y;
    // Forest columns with top −1, top −2 and top 3, each found in the region of the forest cell.
    for (int top : {-1, -2, 3}) {
        ASSERT_TRUE(findColumn(*generator, forest.x & ~255, forest.y & ~255,
                               [&](int cx, int cy, int t) {
                                   Biome* b = generator->biomes.at(cx, cy);
                                   return t == top && (b == &generator->biomes.oakForest ||
                                                       b == &generator->biomes.birchForest);
                               },
                               x, y))
            << top;
        // Chunks at −16 and 0 together cover z −16..15 of the found column.
        ChunkCells low(x & ~15, y & ~15, -16), high(x & ~15, y & ~15, 0);
        generator->terrain.generate(low);
        generator->terrain.generate(high);
        // Negative z reads the low chunk at layer z + 16.
        auto cell = [&](int z) { return table.name(z < 0 ? low.at(x & 15, y & 15, z + 16) : high.at(x & 15, y & 15, z)); };
        auto meta = [&](int z) { return z < 0 ? low.meta(x & 15, y & 15, z + 16) : high.meta(x & 15, y & 15, z); };
        if (top == -1) {
            EXPECT_EQ(cell(-1), "main:grass");
            EXPECT_EQ(cell(-2), "main:stone");
            EXPECT_EQ(cell(0), "main:air");
        } else if (top == -2) {
            // A top of −2 gives clay at the top, water with meta 255 filling −1, and stone below.
            EXPECT_EQ(cell(-2), "main:clay");
            EXPECT_EQ(cell(-1), "main:waterBlock");
            EXPECT_EQ(meta(-1), 255);
            EXPECT_EQ(cell(-3), "main:stone");
            EXPECT_EQ(cell(0), "main:air");
        } else {
            // A top of 3 gives grass on top, dirt down to z 0 and stone from −1, with air above.
            EXPECT_EQ(cell(3), "main:grass");
            EXPECT_EQ(cell(2), "main:dirt");
            EXPECT_EQ(cell(0), "main:dirt");
            EXPECT_EQ(cell(-1), "main:stone");
            EXPECT_EQ(cell(4), "main:air");
            EXPECT_EQ(meta(-1), 0);
        }
    }
    // x and y are left at the top-3 column. An all-tin-ore chunk at −32 comes out unchanged, so
    // the terrain step wrote nothing there.
    ChunkCells deep = test::filled(x & ~15, y & ~15, -32, "main:tinOre");
    generator->terrain.generate(deep);
    EXPECT_EQ(test::countOf(deep, "main:tinOre"), ChunkCells::numCells);
}

TEST(TerrainGenerator, DesertLakesAreOilOnSand) {
    auto generator = test::makeGenerator(9);
    const test::BlockTable& table = test::blockTable();
    test::Column desert = test::findCell(*generator, [&](Biome* b) { return b == &generator->biomes.desert; }, -3000, 700);
    int x, y;
    ASSERT_TRUE(findColumn(*generator, desert.x & ~255, desert.y & ~255,
                           [&](int cx, int cy, int t) {
                               return t < -1 && generator->biomes.at(cx, cy) == &generator->biomes.desert;
                           },
                           x, y));
    int t = generator->terrain.getTopZ(x, y);
    ChunkCells chunk(x & ~15, y & ~15, -16);
    generator->terrain.generate(chunk);
    // Layer t + 16 is the top's cell in the chunk at −16, and a desert lake bed is sand.
    EXPECT_EQ(table.name(chunk.at(x & 15, y & 15, t + 16)), "main:sand");
    // Layer 15 is z −1, filled with oil that has meta 255.
    EXPECT_EQ(table.name(chunk.at(x & 15, y & 15, 15)), "main:oilBlock");
    EXPECT_EQ(chunk.meta(x & 15, y & 15, 15), 255);
}
