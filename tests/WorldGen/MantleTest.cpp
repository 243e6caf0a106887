/*
 * Tests the mantle step on deep chunks. In the chunk at z −128 it turns the lowest three layers to
 * ringwoodite and leaves every other cell and all metas as they were. It changes nothing in an
 * all-air chunk at −112 or an all-stone chunk at −144. It puts at most one lapis crystal into a
 * chunk, into an empty interior cell beside a wall, storing the wall's side as meta. One test
 * rebuilds the chunk's node from the root seed to predict which candidate is picked.
 */
#include <gtest/gtest.h>

#include "WorldGenFixture.h"

TEST(MantleGenerator, RingwooditeLayersCloseEveryColumn) {
    auto generator = test::makeGenerator(33);
    for (int i = 0; i < 16; ++i) {
        // Sixteen chunk columns in a 4 × 4 block. Each runs the earlier steps in order and is
        // copied just before the mantle step.
        int x = 16 * (i % 4) + 1024, y = 16 * (i / 4) - 2048;
        ChunkCells chunk(x, y, -128);
        generator->terrain.generate(chunk);
        generator->underground.generate(chunk);
        generator->tunnels.generate(chunk);
        generator->decorations.generate(chunk);
        // The copy lets every cell outside the first three layers, and every meta, be checked as
        // untouched.
        ChunkCells before = chunk;
        generator->mantle.generate(chunk);
        const int ringwoodite = test::blockTable().id("main:ringwoodite");
        for (int z = 0; z < 16; ++z)
            for (int ly = 0; ly < 16; ++ly)
                for (int lx = 0; lx < 16; ++lx) {
                    // Layers 0..2 (z −128 to −126) become ringwoodite whatever was there,
                    // including air that tunnels opened.
                    if (z < 3) {
                        ASSERT_EQ(chunk.at(lx, ly, z), ringwoodite);
                    } else {
                        ASSERT_EQ(chunk.at(lx, ly, z), before.at(lx, ly, z));
                    }
                    ASSERT_EQ(chunk.meta(lx, ly, z), before.meta(lx, ly, z));
                }
        // The chunk at −128 gets no crystal.
        EXPECT_EQ(test::countOf(chunk, "main:lapisCrystal"), 0);
    }
    // An all-air chunk at −112 gets neither ringwoodite nor a crystal.
    ChunkCells above = test::filled(0, 0, -112, "main:air");
    generator->mantle.generate(above);
    EXPECT_EQ(test::countOf(above, "main:air"), ChunkCells::numCells);
}

TEST(MantleGenerator, OneCrystalOnACaveWall) {
    auto generator = test::makeGenerator(33);
    MantleGenerator& mantle = generator->mantle;
    const int lapis = test::blockTable().id("main:lapisCrystal");

    // A solid chunk has no empty cell, so there is no candidate.
    ChunkCells solid = test::filled(0, 0, -144, "main:stone");
    mantle.generate(solid);
    EXPECT_EQ(test::countOf(solid, "main:stone"), ChunkCells::numCells);

    // Empty cells only on the border are never candidates.
    ChunkCells border = test::filled(0, 0, -144, "main:stone");
    // Each statement clears one full line on a border face: x 0, x 15, y 15 and z 0. Every empty
    // cell therefore touches the border and none is interior.
    for (int i = 0; i < 16; ++i) border.at(0, i, 5) = border.at(15, 3, i) = border.at(i, 15, 9) = border.at(7, i, 0) = 0;
    mantle.generate(border);
    EXPECT_EQ(test::countOf(border, "main:lapisCrystal"), 0);

    // Two empty neighbours (5,6,7) and (6,6,7): five walls each, ten
    // candidates in z, y, x, side order; the chunk's node picks one.
    for (int i = 0; i < 8; ++i) {
        // Each of the eight chunks has different x and z, so the pick comes from a different node
        // each time.
        const int x = 16 * i - 64, y = 48, z = -160 - 16 * i;
        ChunkCells chunk = test::filled(x, y, z, "main:stone");
        chunk.at(5, 6, 7) = chunk.at(6, 6, 7) = 0;
        mantle.generate(chunk);
        // The chunk's node is rebuilt here: a child of the root seed at a fixed index, permuted by
        // the packed unsigned x and y, then its child at unsigned z. Its seed mod 10 picks one of
        // the ten candidates.
        GeneratorNode node(GeneratorNode(generator->getRootNode().getSeed())[0x242e5b1a33be67f7ull]);
        uint64_t chosen = GeneratorNode(node.permute(uint64_t(uint32_t(x)) << 32 | uint32_t(y)))(uint32_t(z)).getSeed() % 10;
        // Each empty cell has as walls its six sides less the one facing the other empty cell:
        // (5,6,7) lacks side 1 and (6,6,7) lacks side 0.
        const int sides0[5] = {0, 2, 3, 4, 5}, sides1[5] = {1, 2, 3, 4, 5};
        // Candidates 0..4 belong to x 5 and 5..9 to x 6, as the lower x comes first. For example,
        // chosen 7 gives cell (6, 6, 7) with side sides1[2] = 3.
        int cx = chosen < 5 ? 5 : 6, side = chosen < 5 ? sides0[chosen] : sides1[chosen - 5];
        EXPECT_EQ(chunk.at(cx, 6, 7), lapis);
        EXPECT_EQ(chunk.meta(cx, 6, 7), side);
        EXPECT_EQ(test::countOf(chunk, "main:lapisCrystal"), 1);
    }
}

TEST(MantleGenerator, EveryDeepCaveChunkHasOneCrystal) {
    auto generator = test::makeGenerator(33);
    const int offsets[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    int withCrystal = 0;
    for (int i = 0; i < 48; ++i) {
        // x and y step through an 8 × 6 block of chunks, while z cycles through −144, −160 and
        // −176.
        ChunkCells chunk(16 * (i % 8) + 128, 16 * (i / 8) - 96, -144 - 16 * (i % 3));
        generator->underground.generate(chunk);
        generator->tunnels.generate(chunk);
        // A crystal needs an empty interior cell beside a solid one.
        bool wall = false;
        // Only interior cells (1..14) are scanned, matching the border rule. Any empty one with a
        // non-empty neighbour makes a crystal expected.
        for (int z = 1; z < 15; ++z)
            for (int y = 1; y < 15; ++y)
                for (int x = 1; x < 15; ++x) {
                    if (chunk.at(x, y, z) != 0) continue;
                    for (const auto& o : offsets) wall |= chunk.at(x + o[0], y + o[1], z + o[2]) != 0;
                }
        generator->mantle.generate(chunk);
        EXPECT_EQ(test::countOf(chunk, "main:lapisCrystal"), wall ? 1 : 0) << i;
        withCrystal += wall;
    }
    // Requires some chunks to have had walls, so the exact count check was not only ever comparing
    // zeros.
    EXPECT_GT(withCrystal, 5);
    // The same through the whole generator.
    ChunkCells full = test::generated(*generator, 128, -96, -144);
    EXPECT_LE(test::countOf(full, "main:lapisCrystal"), 1);
}
