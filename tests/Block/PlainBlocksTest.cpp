// Plain cube blocks: looks, digging, light, drops, and grass spreading over
// dirt by signals.
#include <gtest/gtest.h>

#include "Block/BlockRegistry.h"
#include "Block/CubeBlock.h"
#include "BlockTestSupport.h"
#include "Item/ItemStack.h"

namespace {

using test::GameWorld;

// Compares two atlas entries by tile position and by the uMin and vMax corner. Both must be
// assigned, so a texture name missing from the atlas never matches, not even itself.
bool sameTile(const BlockAtlas::Texture& a, const BlockAtlas::Texture& b) {
    return a.assigned && b.assigned && a.x == b.x && a.y == b.y && a.uMin == b.uMin && a.vMax == b.vMax;
}

// Looks the name up in the block registry's atlas. An unknown name yields an unassigned entry,
// which sameTile then rejects.
BlockAtlas::Texture tile(const std::string& name) { return blockRegistry.getAtlas()[name]; }

// Checks each cube block's fixed properties against one table row. Going by the grass row, sides 0
// to 3 are the walls, side 4 is the bottom (dirt) and side 5 is the top (grassTop); logs, cactus
// and torch put their end tiles in those same two slots.
TEST(PlainBlocks, LooksDiggingAndLight) {
    test::registerGame();
    struct Row {
        std::string name, displayName;
        float hardness;
        bool hand, opaque;
        glm::vec3 light;
        std::string icon;
        std::array<std::string, 6> sides;  // texture per side 0..5
    };
    const glm::vec3 none(0);
    const std::vector<Row> rows = {
        {"main:sand", "Sand", 30, true, true, none, "sand", {"sand", "sand", "sand", "sand", "sand", "sand"}},
        {"main:stone", "Stone", 200, false, true, none, "stone", {"stone", "stone", "stone", "stone", "stone", "stone"}},
        {"main:ringwoodite", "Ringwoodite", 8000, false, true, none, "ringwoodite",
         {"ringwoodite", "ringwoodite", "ringwoodite", "ringwoodite", "ringwoodite", "ringwoodite"}},
        {"main:glass", "Glass", 15, true, false, none, "glass", {"glass", "glass", "glass", "glass", "glass", "glass"}},
        {"main:leaves", "Leaves", 15, true, true, none, "leaves",
         {"leaves", "leaves", "leaves", "leaves", "leaves", "leaves"}},
        {"main:dirt", "Dirt", 90, true, true, none, "dirt", {"dirt", "dirt", "dirt", "dirt", "dirt", "dirt"}},
        {"main:grass", "Grass", 90, true, true, none, "grassSide",
         {"grassSide", "grassSide", "grassSide", "grassSide", "dirt", "grassTop"}},
        {"main:oakLog", "Oak Log", 200, false, true, none, "oakLogTopBottom",
         {"oakLogSide", "oakLogSide", "oakLogSide", "oakLogSide", "oakLogTopBottom", "oakLogTopBottom"}},
        {"main:birchLog", "Birch Log", 200, false, true, none, "birchLogTopBottom",
         {"birchLogSide", "birchLogSide", "birchLogSide", "birchLogSide", "birchLogTopBottom", "birchLogTopBottom"}},
        {"main:cactusLog", "Cactus", 200, false, false, none, "cactusSide",
         {"cactusSide", "cactusSide", "cactusSide", "cactusSide", "cactusTopBottom", "cactusTopBottom"}},
        {"main:blob", "Blob", 60, true, true, glm::vec3(1, 1, 1), "blobFront",
         {"blob", "blob", "blobFront", "blob", "blob", "blob"}},
        {"main:torch", "Torch", 30, true, false, glm::vec3(0.9f, 0.7f, 0.1f), "torch",
         {"torch", "torch", "torch", "torch", "torchTop", "torchTop"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // dynamic_cast yields null both for a missing name and for a block that is not a
        // CubeBlock. ASSERT_NE then returns from the whole test, so the rows after a failing one
        // are not checked.
        auto* block = dynamic_cast<CubeBlock*>(blockRegistry.getBlockByName(row.name));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->displayName, row.displayName);
        EXPECT_EQ(block->hardness, row.hardness);
        EXPECT_EQ(block->canManuallyDig(), row.hand);
        EXPECT_EQ(block->isFullyOpaque(), row.opaque);
        // Metas 0, 7 and 255 must all give the same light colour and the same six tiles, so none
        // of these blocks may let its meta change how it looks.
        for (uint8_t meta : {0, 7, 255}) {
            EXPECT_EQ(block->getLightColor(meta), row.light);
            for (int side = 0; side < 6; ++side) {
                EXPECT_TRUE(sameTile(block->getTextureOnSide(side, meta), tile(row.sides[side]))) << side;
            }
        }
        EXPECT_TRUE(sameTile(block->getIcon(), tile(row.icon)));
    }
}

// Cactus collision is inset by 1/8 on x and y and keeps the full height. At cell (10, -3, 7) that
// gives x from 10.125 to 10.875, y from -2.875 to -2.125 and z from 7 to 8. Grinding outputs are
// compared as test::describe's "name count" text, and stone must grind to an empty stack.
TEST(PlainBlocks, BoxesAndGrinding) {
    GameWorld world;
    std::vector<BoundingBox<double>> boxes;
    blockRegistry.getBlockByName("main:cactusLog")->getCollisionBoxes(*world, 10, -3, 7, boxes);
    EXPECT_EQ(boxes, (std::vector<BoundingBox<double>>{{10.125, -2.875, 7, 10.875, -2.125, 8}}));
    EXPECT_EQ(test::describe(blockRegistry.getBlockByName("main:diamondOreX")->getGrindingOutput()), "main:diamond 1");
    EXPECT_EQ(test::describe(blockRegistry.getBlockByName("main:coalOre")->getGrindingOutput()), "main:coal 1");
    EXPECT_TRUE(blockRegistry.getBlockByName("main:stone")->getGrindingOutput().isEmpty());
}

TEST(PlainBlocks, BreakingDropsTheBlockGrassDropsDirtLeavesSometimesASitck) {
    GameWorld world;
    world->put(0, 0, 0, "main:stone");
    world->put(1, 0, 0, "main:grass");
    world->breakBlock(0, 0, 0);
    world->breakBlock(1, 0, 0);
    // takeDrops returns the drops in break order. Stone drops itself, while grass drops dirt
    // rather than grass.
    EXPECT_EQ(world.takeDrops(), (std::vector<std::string>{"main:stone 1", "main:dirt 1"}));

    int sticks = 0;
    // The leaves are placed again on every pass, because each break leaves air behind. A break may
    // drop nothing or a stick, and anything else fails the test.
    for (int i = 0; i < 400; ++i) {
        world->put(2, 0, 0, "main:leaves");
        world->breakBlock(2, 0, 0);
        for (const std::string& drop : world.takeDrops()) {
            EXPECT_EQ(drop, "main:stick 1");
            ++sticks;
        }
    }
    // The bounds are centred on 100 sticks out of 400 breaks. The range is wide enough that
    // ordinary random spread in the drop count rarely fails the test.
    EXPECT_GT(sticks, 60);
    EXPECT_LT(sticks, 140);
}

// The pending signals of one cell, as (due tick, value).
std::vector<std::pair<uint64_t, uint32_t>> signalsAt(const LocalWorld& world, int x, int y, int z) {
    // Scans every due-tick bucket, so several pending signals for one cell are all reported, in
    // the map's iteration order.
    std::vector<std::pair<uint64_t, uint32_t>> found;
    for (const auto& [due, list] : world.signals) {
        for (const auto& s : list) {
            if (s.x == x && s.y == y && s.z == z) found.emplace_back(due, s.value);
        }
    }
    return found;
}

// Runs the world up to and including `due`.
void runUntil(test::TestLocalWorld& world, uint64_t due) { world.runSignalsUntil(due); }

// The cell above the dirt, at z + 1, decides the result. Air, glass and torch let the dirt turn to
// grass, and all three are either air or not fully opaque in the first test. Leaves and stone,
// both fully opaque, keep it dirt.
TEST(GrassSpreading, DirtBesideGrassTurnsGreenAfterItsWait) {
    // What is above the dirt decides; the grass lies beside it at (x - 1).
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"main:air", "main:grass"},
        {"main:glass", "main:grass"},
        {"main:torch", "main:grass"},
        {"main:leaves", "main:dirt"},
        {"main:stone", "main:dirt"},
    };
    for (const auto& [above, result] : cases) {
        SCOPED_TRACE(above);
        GameWorld world;
        world->put(0, 0, 0, "main:grass");
        world->put(1, 0, 1, above);
        // Setting the dirt schedules exactly one check with signal value 1. Its due tick is drawn
        // from the window 21600 to 86399 ticks after the current tick.
        world->setBlockAt(1, 0, 0, "main:dirt", 0, true);
        auto pending = signalsAt(*world, 1, 0, 0);
        ASSERT_EQ(pending.size(), 1u);
        EXPECT_EQ(pending[0].second, 1u);
        EXPECT_GE(pending[0].first, world->tick + 21600);
        EXPECT_LE(pending[0].first, world->tick + 86399);
        // Runs through the due tick itself, so the check has fired by the time nameAt is read.
        runUntil(*world, pending[0].first);
        EXPECT_EQ(world->nameAt(1, 0, 0), result);
    }
}

TEST(GrassSpreading, OnlyHorizontalNeighboursSpreadAndAChangeRestartsTheWait) {
    GameWorld world;
    // Grass diagonal, above-beside and below-beside: none of them counts.
    world->put(-1, -1, 0, "main:grass");
    world->put(1, 0, 1, "main:grass");
    world->put(0, 1, -1, "main:grass");
    world->setBlockAt(0, 0, 0, "main:dirt", 0, true);
    auto first = signalsAt(*world, 0, 0, 0);
    ASSERT_EQ(first.size(), 1u);
    // A neighbour changes: still exactly one wait, drawn anew.
    world->setBlockAt(0, 0, -1, "main:stone", 0, true);
    auto second = signalsAt(*world, 0, 0, 0);
    ASSERT_EQ(second.size(), 1u);
    runUntil(*world, second[0].first);
    EXPECT_EQ(world->nameAt(0, 0, 0), "main:dirt");
    EXPECT_TRUE(signalsAt(*world, 0, 0, 0).empty());  // no further wait
    // A foreign signal value does nothing.
    world->put(0, -1, 0, "main:grass");
    // The grass just put at (0, -1, 0) is a horizontal neighbour, so a value-1 check would spread
    // to the dirt. Only the value 2 keeps the dirt as it is.
    world->sendSignal(0, 0, 0, 2, 1);
    world->runTicks(1);
    EXPECT_EQ(world->nameAt(0, 0, 0), "main:dirt");
}

// A dirt cell with no grass near it still gets its check, and that check must survive
// encodeDynamicState. The encoding carries the tick, time of day and signal map, and deserialize
// must consume every byte.
TEST(GrassSpreading, PendingCheckIsStoredInTheDynamicState) {
    GameWorld world;
    world->setBlockAt(5, -6, 7, "main:dirt", 0, true);
    const Bytes bytes = world->encodeDynamicState();
    uint64_t tick = 0;
    int32_t timeOfDay = 0;
    LocalWorld::SignalMap signals;
    ASSERT_EQ(deserialize(bytes.data(), bytes.size(), tick, timeOfDay, signals), bytes.size());
    ASSERT_EQ(signals.size(), 1u);
    const auto& [due, list] = *signals.begin();
    // The due tick is compared with the stored tick, not the live one, so the same 21600 to 86399
    // window applies after decoding.
    EXPECT_GE(due - tick, 21600u);
    EXPECT_LE(due - tick, 86399u);
    EXPECT_EQ(list, (std::vector<LocalWorld::ScheduledSignal>{{5, -6, 7, 1}}));
    // The record itself: x, y, z, value as little-endian 32-bit words.
    const uint8_t record[16] = {5, 0, 0, 0, 0xfa, 0xff, 0xff, 0xff, 7, 0, 0, 0, 1, 0, 0, 0};
    // The record is compared with the last 16 bytes, so this single signal must be the final thing
    // in the encoding.
    EXPECT_TRUE(std::equal(record, record + 16, bytes.end() - 16));
}

// Covering happens as soon as the block above is set, with no ticks run. Stone and leaves, fully
// opaque in the first test, turn the grass to dirt. Glass, torch and cactus, which are not fully
// opaque, leave it as grass.
TEST(CoveredGrass, TurnsToDirtUnderAnOpaqueBlockOnly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"main:stone", "main:dirt"}, {"main:leaves", "main:dirt"}, {"main:glass", "main:grass"},
        {"main:torch", "main:grass"}, {"main:cactusLog", "main:grass"},
    };
    for (const auto& [above, result] : cases) {
        SCOPED_TRACE(above);
        GameWorld world;
        world->put(0, 0, 0, "main:grass");
        world->setBlockAt(0, 0, 1, above, 0, true);
        EXPECT_EQ(world->nameAt(0, 0, 0), result);
        // Turned dirt starts its own grass check.
        EXPECT_EQ(signalsAt(*world, 0, 0, 0).size(), result == "main:dirt" ? 1u : 0u);
    }
    // A change beside the grass does not count.
    GameWorld world;
    world->put(0, 0, 0, "main:grass");
    // Fully opaque stone at the side, not above, does not cover the grass.
    world->setBlockAt(1, 0, 0, "main:stone", 0, true);
    EXPECT_EQ(world->nameAt(0, 0, 0), "main:grass");
}

}  // namespace
