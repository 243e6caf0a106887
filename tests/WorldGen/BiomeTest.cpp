/*
 * Tests `BiomeAllocator` and the biome definitions on generators built by `test::makeGenerator`.
 * `biomeOfSample` mirrors the expected mapping from a hash sample modulo 100 to a biome, and
 * `nameOf` labels a decoration by its block or trunk block. Biome choice is checked as steppe near
 * the origin for 16 seeds and as a sample keyed by the cell's rotated coordinates elsewhere. It is
 * also checked that every biome can be found. Per-biome blocks and heights are compared to a
 * table, and decoration lists are rebuilt by hand from node values for 64 seeds.
 */
#include <gtest/gtest.h>

#include "WorldGenFixture.h"

namespace {

Biome* biomeOfSample(BiomeAllocator& biomes, uint64_t d) {
    // The thresholds split 0 to 99 into desert 20, steppe 10, mountains 5, birch forest 25, hills
    // 10 and oak forest 30.
    if (d < 20) return &biomes.desert;
    if (d < 30) return &biomes.steppe;
    if (d < 35) return &biomes.mountains;
    if (d < 60) return &biomes.birchForest;
    if (d < 70) return &biomes.hills;
    return &biomes.oakForest;
}

std::string nameOf(Decoration* decoration) {
    // Decorations of any other kind are labelled `?`, which matches no expected name.
    if (auto single = dynamic_cast<SingleBlockDecoration*>(decoration)) return single->blockName;
    if (auto tree = dynamic_cast<Tree*>(decoration)) return "tree " + tree->trunkBlock;
    return "?";
}

}  // namespace

TEST(BiomeAllocator, OriginSquareIsSteppeForEverySeed) {
    for (uint64_t seed = 0; seed < 16; ++seed) {
        auto generator = test::makeGenerator(seed);
        BiomeAllocator& biomes = generator->biomes;
        // Every point here lies between -48 and 63 on both axes.
        for (auto [x, y] : {std::pair{-48, -48}, {0, 0}, {63, 63}, {-48, 63}, {63, -48}, {17, -30}}) {
            EXPECT_EQ(biomes.at(x, y), &biomes.steppe) << seed << ": " << x << ", " << y;
        }
    }
}

TEST(BiomeAllocator, DiagonalSamplesDecideOutsideTheSquare) {
    auto generator = test::makeGenerator(5);
    BiomeAllocator& biomes = generator->biomes;
    // (64, 0): x + y and x − y both shift to 0. (-49, 0) lies in the cell
    // from -64: both sums are 0xffffffc0, shifted 0x7fffff.
    EXPECT_EQ(biomes.at(64, 0), biomeOfSample(biomes, biomes.node[0] % 100));
    EXPECT_EQ(biomes.at(-49, 0), biomeOfSample(biomes, biomes.node[0x007fffff007fffffull] % 100));
    EXPECT_EQ(biomes.sample(0x007fffff007fffffull), biomes.node[0x007fffff007fffffull]);

    // Columns of one cell, and cells of one diagonal square, agree.
    for (int i = 0; i < 200; ++i) {
        int x = 1000 + 37 * i, y = -5000 + 91 * i;
        // `x | 15` and `y & ~15` stay inside the same 16 by 16 cell.
        EXPECT_EQ(biomes.at(x, y), biomes.at(x | 15, y & ~15));
        uint32_t sum = uint32_t(x & ~15) + uint32_t(y & ~15), difference = uint32_t(x & ~15) - uint32_t(y & ~15);
        // The key holds the cell corner's sum and difference, each shifted right by 9, in the high
        // and low 32 bits. For x = 1000 and y = -5000 the corner is (992, -5008), so the sum
        // 4294963280 gives 8388600 and the difference 6000 gives 11.
        EXPECT_EQ(biomes.at(x, y), biomeOfSample(biomes, biomes.node[uint64_t(sum >> 9) << 32 | (difference >> 9)] % 100));
    }
}

TEST(BiomeAllocator, EveryBiomeOccurs) {
    auto generator = test::makeGenerator(5);
    BiomeAllocator& b = generator->biomes;
    for (Biome* wanted : {(Biome*)&b.desert, (Biome*)&b.mountains, (Biome*)&b.hills, (Biome*)&b.oakForest,
                          (Biome*)&b.birchForest}) {
        // Searches for a column whose biome is the wanted one, then checks that `at` agrees at
        // that column.
        test::Column cell = test::findCell(*generator, [&](Biome* biome) { return biome == wanted; }, 2000, 2000);
        EXPECT_EQ(b.at(cell.x, cell.y), wanted);
    }
}

TEST(Biome, BlocksAndHeights) {
    auto generator = test::makeGenerator(5);
    BiomeAllocator& b = generator->biomes;
    struct Row {
        Biome* biome;
        const char *ground, *top;
        float min, max;
        const char *fluid, *lakeBed;
    };
    const Row rows[] = {
        {&b.desert, "main:sand", "main:sand", -5, 6, "main:oilBlock", "main:sand"},
        {&b.mountains, "main:stoneBasalt", "main:stoneBasalt", 1, 64, "main:waterBlock", "main:clay"},
        {&b.steppe, "main:dirt", "main:grass", 0, 1.8f, "main:waterBlock", "main:clay"},
        {&b.hills, "main:dirt", "main:grass", 0, 16, "main:waterBlock", "main:clay"},
        {&b.oakForest, "main:dirt", "main:grass", -5, 8, "main:waterBlock", "main:clay"},
        {&b.birchForest, "main:dirt", "main:grass", -5, 8, "main:waterBlock", "main:clay"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.biome->getGroundBlock(), row.ground);
        EXPECT_EQ(row.biome->getGroundTopBlock(), row.top);
        EXPECT_EQ(row.biome->getMinHeight(), row.min);
        EXPECT_EQ(row.biome->getMaxHeight(), row.max);
        EXPECT_EQ(row.biome->getFluidBlock(), row.fluid);
        EXPECT_EQ(row.biome->getUnderLakeBlock(), row.lakeBed);
    }
}

TEST(Biome, DecorationLists) {
    auto generator = test::makeGenerator(5);
    BiomeAllocator& b = generator->biomes;
    for (uint64_t seed = 0; seed < 64; ++seed) {
        // Each seed gives its own node, so every count and choice below is checked against 64
        // different inputs.
        HashNode node(seed * 0x9e3779b97f4a7c15ull);

        auto grassy = [&](const DecorationList& list, HashNode from, int count) {
            uint64_t a = from[0];
            for (int i = 0; i < count; ++i) {
                // Decoration `i` reads bits `2i` and `2i+1` of `from[0]`: any set bit gives tall
                // grass, both clear give a tulip, about one in four. For example, `i = 3` reads
                // bits 6 and 7.
                EXPECT_EQ(nameOf(list[size_t(i)]), ((a >> (2 * i)) & 3) ? "main:tallGrass" : "main:tulip");
            }
        };

        DecorationList steppe;
        b.steppe.getDecorations(steppe, node);
        ASSERT_EQ(steppe.size(), 20u);
        grassy(steppe, node, 20);

        DecorationList hills;
        b.hills.getDecorations(hills, node);
        // Hills hold 32 grassy entries plus 0 to 7 leaves taken from the low three bits of
        // `node[1]`.
        ASSERT_EQ(hills.size(), 32 + (node[1] & 7));
        grassy(hills, node(0), 32);
        for (size_t i = 32; i < hills.size(); ++i) EXPECT_EQ(nameOf(hills[i]), "main:leaves");

        for (Forest* forest : {&b.oakForest, &b.birchForest}) {
            DecorationList list;
            forest->getDecorations(list, node);
            bool oak = forest == &b.oakForest;
            // Mushrooms number 0 to 7 and bushes 0 to 2. Oak forests get 2 to 4 trees and birch
            // forests 4 to 9; for example, oak with `node[1] % 3 == 1` gets 3.
            size_t mushrooms = node[2] & 7, trees = (oak ? 2 : 4) + node[1] % (oak ? 3 : 6), bushes = node[3] % 3;
            ASSERT_EQ(list.size(), 20 + mushrooms + trees + bushes);
            grassy(list, node(0), 20);
            size_t i = 20;
            for (; i < 20 + mushrooms; ++i) EXPECT_EQ(nameOf(list[i]), oak ? "main:oysterMushroom" : "main:agaricMushroom");
            for (; i < 20 + mushrooms + trees; ++i) EXPECT_EQ(nameOf(list[i]), oak ? "tree main:oakLog" : "tree main:birchLog");
            for (; i < list.size(); ++i) EXPECT_EQ(nameOf(list[i]), "main:leaves");
        }

        DecorationList desert;
        b.desert.getDecorations(desert, node);
        // The low bit of `node[0]` decides between no decoration and a single cactus tree.
        EXPECT_EQ(desert.size(), node[0] & 1);
        if (!desert.empty()) {
            EXPECT_EQ(nameOf(desert[0]), "tree main:cactusLog");
        }

        DecorationList mountains;
        b.mountains.getDecorations(mountains, node);
        ASSERT_EQ(mountains.size(), 1u);
        // Bit 27 of the node's seed picks the one mushroom kind.
        EXPECT_EQ(nameOf(mountains[0]), (node.getSeed() >> 27) & 1 ? "main:oysterMushroom" : "main:agaricMushroom");
    }
}
