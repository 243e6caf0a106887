/*
 * Checks that the world generator's chunks follow fixed rules. Chunks high above the ground are
 * empty air, and lakes and some ores survive below sea level. Output depends only on the seed,
 * never on the order of requests or on cache bounds. Block ids are resolved by name through the
 * lookup a generator is given, and chunks at the far ends of the coordinate range still generate.
 * Chunks are rendered into ChunkCells by test::generated and judged either by counting named
 * blocks or by test::digestOf over a whole sequence, so two runs match only when every chunk
 * matches in the same order.
 */
#include <gtest/gtest.h>

#include "WorldGenFixture.h"
#include "TestSupport.h"
#include "World/Chunk.h"
#include "World/LocalWorld.h"

TEST(WorldGenerator, ChunksHighAboveAreEmpty) {
    auto generator = test::makeGenerator(8);
    test::Column mountains = test::findCell(
        *generator, [&](Biome* biome) { return biome == &generator->biomes.mountains; }, 5000, 5000);
    // Three columns: the origin, a mountains cell found from (5000, 5000) so the highest terrain
    // is covered too, and one at x = -4096, y = 77 * 16 = 1232, all at height 256.
    for (auto [x, y] : {std::pair{0, 0}, {mountains.x, mountains.y}, {-4096, 77 * 16}}) {
        ChunkCells chunk = test::generated(*generator, x, y, 256);
        EXPECT_EQ(test::countOf(chunk, "main:air"), ChunkCells::numCells);
        // ASSERT stops at the first nonzero meta so one bad chunk does not flood the log.
        for (uint8_t meta : chunk.metas) ASSERT_EQ(meta, 0);
    }
}

TEST(WorldGenerator, ChunkBelowSeaLevelKeepsItsLakes) {
    auto generator = test::makeGenerator(8);
    test::Column forest = test::findCell(
        *generator, [&](Biome* biome) { return biome == &generator->biomes.oakForest; }, -3000, 3000);
    // The chunk at −16 gets terrain and ores but no stone fill: lake water
    // under sea level survives.
    int water = 0, ore = 0;
    for (int i = 0; i < 64; ++i) {
        // An 8 by 8 grid of chunks: i % 8 and i / 8 run 0..7, so offsets run from -64 to +48 in
        // steps of 16 around the forest column, e.g. i = 9 gives (+16 - 64, +16 - 64) = (-48,
        // -48).
        ChunkCells chunk = test::generated(*generator, forest.x + 16 * (i % 8) - 64, forest.y + 16 * (i / 8) - 64, -16);
        water += test::countOf(chunk, "main:waterBlock");
        ore += test::countOf(chunk, "main:stoneIronOre") + test::countOf(chunk, "main:coalOre");
        // Copper ore must be absent from every one of the 64 chunks at this depth, checked chunk
        // by chunk.
        EXPECT_EQ(test::countOf(chunk, "main:copperOre"), 0);
    }
    // Water and ore are summed over the grid, so a single chunk with each is enough.
    EXPECT_GT(water, 0);
    EXPECT_GT(ore, 0);
}

TEST(WorldGenerator, SameSeedSameCellsInAnyOrder) {
    auto first = test::makeGenerator(8), second = test::makeGenerator(8), other = test::makeGenerator(9);
    std::vector<ChunkCells> a, b, c;
    // 24 chunks with x = 480..560 (i % 6), y = -32..16 (i / 6) and z cycling -16, 0, 16 (i % 3);
    // e.g. i = 7 gives (496, -16, 0).
    for (int i = 0; i < 24; ++i) a.push_back(test::generated(*first, 16 * (i % 6) + 480, 16 * (i / 6) - 32, 16 * (i % 3) - 16));
    // The same 24 coordinates are generated in reverse order, but inserting at the front leaves b
    // in a's order, so equal digests show that the cells do not depend on which chunks were
    // generated earlier.
    for (int i = 23; i >= 0; --i) b.insert(b.begin(), test::generated(*second, 16 * (i % 6) + 480, 16 * (i / 6) - 32, 16 * (i % 3) - 16));
    // The same walk with seed 9 must give a different digest.
    for (int i = 0; i < 24; ++i) c.push_back(test::generated(*other, 16 * (i % 6) + 480, 16 * (i / 6) - 32, 16 * (i % 3) - 16));
    EXPECT_EQ(test::digestOf(a), test::digestOf(b));
    EXPECT_NE(test::digestOf(a), test::digestOf(c));
}

TEST(WorldGenerator, BlocksArePlacedByName) {
    // A world whose table lists the names in another order gets other ids
    // for the same names.
    std::vector<std::string> reversed;
    // generatedBlockNames ends with a null pointer, which stops the loop.
    for (const char* const* name = WorldGenerator::generatedBlockNames; *name; ++name) {
        if (std::string(*name) != "main:air") reversed.insert(reversed.begin(), *name);
    }
    // Air goes back to id 0 after all other names were reversed behind it.
    reversed.insert(reversed.begin(), "main:air");
    auto resolveReversed = [reversed](const std::string& name) {
        for (size_t i = 0; i < reversed.size(); ++i) {
            if (reversed[i] == name) return int(i);
        }
        return int(reversed.size());
    };
    auto generator = test::makeGenerator(8);
    // A second generator from GeneratorNode(8) whose ids come from the reversed table.
    WorldGenerator other(GeneratorNode(8), resolveReversed);
    int differing = 0;
    for (int z : {-160, -16, 0}) {
        ChunkCells a = test::generated(*generator, 992, 2048, z), b = test::generated(other, 992, 2048, z);
        for (int i = 0; i < ChunkCells::numCells; ++i) {
            // Each cell must name the same block in both tables: a's id is turned back into a name
            // through test::blockTable(), b's through the reversed list. Metas must match exactly.
            ASSERT_EQ(test::blockTable().name(a.ids[size_t(i)]), reversed[size_t(b.ids[size_t(i)])]);
            ASSERT_EQ(a.metas[size_t(i)], b.metas[size_t(i)]);
            differing += a.ids[size_t(i)] != b.ids[size_t(i)];
        }
    }
    // Cells with different numeric ids must exist, or the reversal would have gone unnoticed.
    EXPECT_GT(differing, 0);
    // A name missing from the table gives the table's size.
    EXPECT_EQ(other.blockId("main:noSuchBlock"), int(reversed.size()));
}

TEST(WorldGenerator, SmallCachesGiveTheSameCells) {
    auto unbounded = test::makeGenerator(8, {1000, 1000});
    // The bounds {1, 2} are the ones checked below: at most one terrain entry and two tunnel
    // entries.
    auto bounded = test::makeGenerator(8, {1, 2});
    std::vector<ChunkCells> a, b;
    // A walk over five regions and back, at the surface and deep down.
    for (int step = 0; step < 20; ++step) {
        // x walks out -300, -172, ... to 852 over steps 0..9, then back from 852 to -300 over
        // steps 10..19; x & ~15 rounds down to a multiple of 16, e.g. -300 becomes -304.
        int x = (step < 10 ? step : 19 - step) * 128 - 300;
        for (int z : {-144, 0}) {
            a.push_back(test::generated(*unbounded, x & ~15, 64, z));
            b.push_back(test::generated(*bounded, x & ~15, 64, z));
        }
        EXPECT_LE(bounded->terrain.cache().size(), 1u);
        EXPECT_LE(bounded->tunnels.cache().size(), 2u);
    }
    EXPECT_EQ(test::digestOf(a), test::digestOf(b));
    // The bounded cache drops tunnel data and must compute it again on the way back, so it
    // computes more often than the unbounded one.
    EXPECT_GT(bounded->tunnels.cache().computations(), unbounded->tunnels.cache().computations());
    EXPECT_LE(bounded->cacheBytes(), unbounded->cacheBytes());
}

TEST(WorldGenerator, FillsAWorldChunk) {
    auto generator = test::makeGenerator(8);
    // A chunk with no tree behind it, at origin (160, -32, 0).
    auto chunk = std::make_shared<Chunk>(std::weak_ptr<ChunkTree>(), 160, -32, 0);
    generator->generateChunk(*chunk);
    ChunkCells expected = test::generated(*generator, 160, -32, 0);
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // generateChunk on a Chunk must give the same ids and metas as the ChunkCells
                // path, cell by cell.
                ASSERT_EQ(int(chunk->at(x, y, z)), expected.at(x, y, z));
                ASSERT_EQ(int(chunk->meta(x, y, z)), expected.meta(x, y, z));
            }
}

namespace {
// A local world with nobody to tell about its changes.
class QuietWorld : public LocalWorld {
public:
    using LocalWorld::LocalWorld;
    void sendMessageToEntity(uint64_t, const uint8_t*, uint64_t) override {}
    void onPlayerUpdateOver(Player&) override {}
    void sendCreateEntityMessageToClients(std::shared_ptr<Entity>) override {}
    void sendDeleteEntityMessageToClients(uint64_t) override {}
};
}  // namespace

class WorldGeneratorOfALocalWorld : public test::InTempDir {};

TEST_F(WorldGeneratorOfALocalWorld, UsesTheWorldsSeedAndBlockTable) {
    QuietWorld world("world");
    // The world makes its own generator when it is constructed.
    ASSERT_NE(world.worldGenerator, nullptr);
    WorldGenerator& generator = *world.worldGenerator;
    EXPECT_EQ(generator.getWorld(), &world);
    EXPECT_EQ(generator.getRootNode().getSeed(), world.getWorldGeneratorNode().getSeed());
    for (const char* const* name = WorldGenerator::generatedBlockNames; *name; ++name) {
        // The name is streamed into the failure message so the mismatching block is shown.
        EXPECT_EQ(generator.blockId(*name), world.getBlockId(*name)) << *name;
    }
    // A generator from the world's node and the world's id lookup but with no world attached; the
    // world's own generator must give the same cells.
    WorldGenerator detached(world.getWorldGeneratorNode(), [&](const std::string& name) { return world.getBlockId(name); });
    for (int z : {-144, -16, 0}) {
        Chunk chunk(std::weak_ptr<ChunkTree>(), 64, 32, z);
        generator.generateChunk(chunk);
        ChunkCells expected = test::generated(detached, 64, 32, z);
        for (int i = 0; i < ChunkCells::numCells; ++i) {
            ASSERT_EQ(int(chunk.ids[size_t(i)]), expected.ids[size_t(i)]);
            ASSERT_EQ(int(chunk.metas[size_t(i)]), expected.metas[size_t(i)]);
        }
    }
}

// The world's last chunks on every side: the regions, noise and decorations
// around them reach past the world's cells but must stay sound.
TEST(WorldGenerator, GeneratesTheChunksAtTheWorldsEdges) {
    auto first = test::makeGenerator(8), second = test::makeGenerator(8);
    // Both values are multiples of 16: low starts one chunk above INT32_MIN, and high ends at
    // INT32_MAX - 16.
    const int low = INT32_MIN + 16, high = INT32_MAX - 31;
    std::vector<ChunkCells> a, b;
    for (int x : {low, high}) {
        for (int y : {low, high}) {
            // 2 x 2 x 5 = 20 chunks, at both extreme heights and three depths near the ground.
            for (int z : {low, -64, -16, 0, high}) a.push_back(test::generated(*first, x, y, z));
        }
    }
    for (auto it = a.rbegin(); it != a.rend(); ++it) {
        // A fresh generator builds the same chunks in reverse order; inserting at the front keeps
        // b in a's order for the digest.
        b.insert(b.begin(), test::generated(*second, it->originX, it->originY, it->originZ));
    }
    EXPECT_EQ(test::digestOf(a), test::digestOf(b));
    for (const ChunkCells& chunk : a) {
        if (chunk.originZ == -64) {
            // At depth -64 even the extreme columns hold something other than air, while the
            // highest chunks are air only.
            EXPECT_LT(test::countOf(chunk, "main:air"), ChunkCells::numCells);
        }
        if (chunk.originZ == high) {
            EXPECT_EQ(test::countOf(chunk, "main:air"), ChunkCells::numCells);
        }
    }
}
