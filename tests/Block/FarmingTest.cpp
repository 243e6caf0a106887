// Farmland water and nutrition, wheat growth, withering and harvest, and the
// wild plants and the crystal.
#include <gtest/gtest.h>

#include "Block/BlockRegistry.h"
#include "Block/FarmLand.h"
#include "Block/FarmPlant.h"
#include "Block/SpriteBlock.h"
#include "BlockTestSupport.h"
#include "Item/ItemRegistry.h"
#include "World/ChunkRenderer.h"

namespace {

using test::GameWorld;

// Packs nutrition into the low two bits and water into bits 2 and 3, so both fields stay apart
// only for values 0 to 3; farmMeta(3, 2) is 3 | 8 = 11 and farmMeta(0, 1) is 4, the values the
// expected strings below compare against.
uint8_t farmMeta(int nutrition, int water) { return uint8_t(nutrition | (water << 2)); }

// The pending signals of one cell, as (ticks from now, value).
std::vector<std::pair<uint64_t, uint32_t>> pendingAt(const LocalWorld& world, int x, int y, int z) {
    // Signals are keyed by absolute due tick, so subtracting the world's tick turns each key into
    // a delay; entries come out in the map's iteration order, which fireNext treats as earliest
    // first.
    std::vector<std::pair<uint64_t, uint32_t>> found;
    for (const auto& [due, list] : world.signals) {
        for (const auto& s : list) {
            if (s.x == x && s.y == y && s.z == z) found.emplace_back(due - world.tick, s.value);
        }
    }
    return found;
}

// Fires the earliest signal of the cell (running the world up to it).
void fireNext(test::TestLocalWorld& world, int x, int y, int z) {
    auto pending = pendingAt(world, x, y, z);
    // A failed ASSERT here only returns from this helper, not from the calling test, so the test
    // goes on and reports its own later failures.
    ASSERT_FALSE(pending.empty());
    // Runs the world forward to the first signal's due tick, which fires it along with anything
    // due before it in other cells.
    world.runSignalsUntil(world.tick + pending.front().first);
}

// Each case builds a fresh world, sets farmland of nutrition 2 at the origin with the listed
// neighbours, fires one water check by hand and then compares the farmland's water, the
// neighbours' name and meta, and whether a further check was scheduled.
TEST(Farmland, WaterCheckDrawsFromWaterAndWetterFarmland) {
    struct Neighbour {
        glm::ivec3 at;
        std::string name;
        int meta;
    };
    struct Case {
        const char* what;
        int water;  // of the farmland at the origin, nutrition 2
        std::vector<Neighbour> around;
        int waterAfter;
        std::vector<std::pair<glm::ivec3, std::string>> afterwards;  // "name meta" of neighbours
        bool rescheduled;
    };
    // Worked numbers from the table: level 15 water becomes air and gives one level; a 255 cell
    // drops to 239; farmland meta 11 (nutrition 3, water 2) beside a dry cell ends as 7, which is
    // farmMeta(3, 1), so one level moves across; a neighbour only one level wetter stays at 4.
    const std::vector<Case> cases = {
        {"full: nothing", 3, {{{0, -1, 0}, "main:waterBlock", 255}}, 3, {{{0, -1, 0}, "main:waterBlock 255"}}, false},
        {"water of level 14 is not used", 0, {{{0, -1, 0}, "main:waterBlock", 14}}, 0, {{{0, -1, 0}, "main:waterBlock 14"}}, false},
        {"water of level 15 is used up", 0, {{{0, -1, 0}, "main:waterBlock", 15}}, 1, {{{0, -1, 0}, "main:air 0"}}, true},
        {"a full water cell loses 16", 1, {{{-1, 0, 0}, "main:waterBlock", 255}}, 2, {{{-1, 0, 0}, "main:waterBlock 239"}}, true},
        {"oil is no water", 0, {{{1, 0, 0}, "main:oilBlock", 255}}, 0, {{{1, 0, 0}, "main:oilBlock 255"}}, false},
        {"wetter farmland shares: 2 and 0 make 1 and 1", 0, {{{0, 1, 0}, "main:farmland", farmMeta(3, 2)}}, 1,
         {{{0, 1, 0}, "main:farmland 7"}}, true},
        {"farmland only one level wetter keeps its water", 0, {{{0, 1, 0}, "main:farmland", farmMeta(0, 1)}}, 0,
         {{{0, 1, 0}, "main:farmland 4"}}, false},
        {"water above, below or diagonal is never drawn", 0,
         {{{0, 0, 1}, "main:waterBlock", 255}, {{0, 0, -1}, "main:waterBlock", 255}, {{1, 1, 0}, "main:waterBlock", 255}},
         0, {{{1, 1, 0}, "main:waterBlock 255"}}, false},
        {"of two water cells, the one at y − 1 is used", 0,
         {{{0, -1, 0}, "main:waterBlock", 255}, {{-1, 0, 0}, "main:waterBlock", 255}}, 1,
         {{{0, -1, 0}, "main:waterBlock 239"}, {{-1, 0, 0}, "main:waterBlock 255"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameWorld world;
        // A stone bed keeps water cells from levelling away meanwhile.
        for (int x = -2; x <= 2; ++x)
            for (int y = -2; y <= 2; ++y)
                for (int z = -2; z <= 2; ++z) world->put(x, y, z, "main:stone");
        // Put after the stone bed so it overwrites the stone at the origin; the neighbours
        // overwrite their stone cells the same way.
        world->put(0, 0, 0, "main:farmland", farmMeta(2, c.water));
        for (const Neighbour& n : c.around) world->put(n.at.x, n.at.y, n.at.z, n.name, uint8_t(n.meta));
        // Drops whatever the puts scheduled, so the only signals counted afterwards are those the
        // single onSignal call adds.
        world->signals.clear();
        // Calls the handler directly with value 1, the farmland's own check value, instead of
        // running ticks; no other signal can fire in between.
        world->getBlockAt(0, 0, 0)->onSignal(*world, 0, 0, 0, 1);
        EXPECT_EQ(FarmLand::getWaterLevelFromMeta(world->getBlockMeta(0, 0, 0)), c.waterAfter);
        // Nutrition must still be 2 in every case, showing the check writes only the water bits.
        EXPECT_EQ(FarmLand::getNutritionFromMeta(world->getBlockMeta(0, 0, 0)), 2);
        for (const auto& [at, expected] : c.afterwards) {
            EXPECT_EQ(world->nameAt(at.x, at.y, at.z) + " " + std::to_string(world->getBlockMeta(at.x, at.y, at.z)), expected);
        }
        // A case counts as rescheduled when any signal is pending for the origin; each one must
        // carry value 1 and fall 60 to 119 ticks ahead.
        const auto pending = pendingAt(*world, 0, 0, 0);
        EXPECT_EQ(!pending.empty(), c.rescheduled);
        for (const auto& [delay, value] : pending) {
            EXPECT_EQ(value, 1u);
            EXPECT_GE(delay, 60u);
            EXPECT_LE(delay, 119u);
        }
    }
}

// Water can reach the farmland only from the cell at +x: stone fills the z = -1 layer under all of
// it, stone sits at y = ±1 and x = -1 around the farmland, and stone at (2, 0, 0) and (1, 0, 1)
// closes in the water cell so it cannot level away.
TEST(Farmland, AFullWaterCellFeedsSixteenLevelsThroughTheSignalChain) {
    GameWorld world;
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y) world->put(x, y, -1, "main:stone");
    // For i from 0 to 5 this puts stone at x = -1, 0, 1 first on y = 1 and then on y = -1, all at
    // z = 0.
    for (int i = 0; i < 6; ++i) world->put(-1 + (i % 3), i < 3 ? 1 : -1, 0, "main:stone");
    world->put(-1, 0, 0, "main:stone");
    world->put(1, 0, 0, "main:waterBlock", 255);
    world->put(2, 0, 0, "main:stone");
    world->put(1, 0, 1, "main:stone");
    // Placing the farmland starts the chain; it stops at water level 3.
    world->setBlockAt(0, 0, 0, "main:farmland", farmMeta(1, 0), true);
    for (int step = 0; step < 3; ++step) fireNext(*world, 0, 0, 0);
    EXPECT_EQ(world->getBlockMeta(0, 0, 0), farmMeta(1, 3));
    // Each of the three checks takes 16 from the water cell: 255 - 48 = 207.
    EXPECT_EQ(world->getBlockMeta(1, 0, 0), 255 - 3 * 16);
    // The check after the last one finds the farmland full and ends the chain.
    fireNext(*world, 0, 0, 0);
    EXPECT_TRUE(pendingAt(*world, 0, 0, 0).empty());
    EXPECT_EQ(world->getBlockMeta(1, 0, 0), 255 - 3 * 16);

    // As stored: a farmland check is value 1 for the cell, 60 to 119 ticks on.
    GameWorld fresh;
    fresh->setBlockAt(5, 5, 5, "main:farmland", 0, true);
    // The dynamic state holds the tick, the time and the signal map; deserialize must consume
    // every encoded byte, and exactly one signal must come back for the new farmland.
    const Bytes bytes = fresh->encodeDynamicState();
    uint64_t tick = 0;
    int32_t time = 0;
    LocalWorld::SignalMap signals;
    ASSERT_EQ(deserialize(bytes.data(), bytes.size(), tick, time, signals), bytes.size());
    ASSERT_EQ(signals.size(), 1u);
    // The key is an absolute tick, so the delay is the key minus the decoded tick.
    EXPECT_GE(signals.begin()->first - tick, 60u);
    EXPECT_LE(signals.begin()->first - tick, 119u);
    EXPECT_EQ(signals.begin()->second, (std::vector<LocalWorld::ScheduledSignal>{{5, 5, 5, 1}}));
}

// Sides 0 to 3 each schedule one water check and sides 4 and 5 none; then a signal of value 2
// leaves dry farmland dry even with a full water cell beside it.
TEST(Farmland, OnlyHorizontalChangesAndOnlySignalOneCount) {
    GameWorld world;
    world->put(0, 0, 0, "main:farmland", farmMeta(1, 0));
    const Block* farmland = world->getBlockAt(0, 0, 0);
    for (int side = 0; side < 6; ++side) {
        // Cleared before each side, so the size counts only what that one update scheduled.
        world->signals.clear();
        farmland->onNeighborUpdated(*world, 0, 0, 0, side);
        EXPECT_EQ(pendingAt(*world, 0, 0, 0).size(), side < 4 ? 1u : 0u) << side;
    }
    world->put(0, 1, 0, "main:waterBlock", 255);
    farmland->onSignal(*world, 0, 0, 0, 2);
    EXPECT_EQ(world->getBlockMeta(0, 0, 0), farmMeta(1, 0));
}

TEST(Farmland, PouringWaterFromAHeldContainer) {
    // Every case below shares this canister item and fills a new stack of it.
    const auto* canister = &test::canister();
    struct Case {
        const char* what;
        int water;
        std::string fluid;
        int amount;
        int waterAfter;
        int amountAfter;
    };
    // 64 ml buys one level: 100 ml gives one level and leaves 36; 63 ml is taken without raising
    // the level; oil and full farmland leave the container untouched.
    for (const Case& c : {Case{"64 ml or more raise the level", 0, "main:water", 100, 1, 36},
                          Case{"exactly 64 ml", 2, "main:water", 64, 3, 0},
                          Case{"too little: taken, level kept", 1, "main:water", 63, 1, 0},
                          Case{"oil is not poured", 0, "main:oil", 500, 0, 500},
                          Case{"full farmland uses the item instead", 3, "main:water", 500, 3, 500}}) {
        SCOPED_TRACE(c.what);
        GameWorld world;
        world->put(0, 0, 0, "main:farmland", farmMeta(2, c.water));
        Player& player = world.player(canister->filled(c.fluid, c.amount));
        // Clicks face 5, the top face, which also places blocks at z + 1 in the seeds check below.
        world.click(0, 0, 0, 5);
        EXPECT_EQ(world->getBlockMeta(0, 0, 0), farmMeta(2, c.waterAfter));
        // The filled stack is expected in inventory slot 0, where the player helper put it.
        EXPECT_EQ(canister->readState(player.inventory[0]).amount, c.amountAfter);
    }
    // Any other held item is used as usual: a block is placed on top.
    GameWorld world;
    world->put(0, 0, 0, "main:farmland", farmMeta(2, 0));
    // Seeds are not a fluid container, so the click falls through to ordinary placement on the
    // clicked face.
    world.player(test::blockStack("main:wheatSeeds"));
    world.click(0, 0, 0, 5);
    EXPECT_EQ(world->nameAt(0, 0, 1), "main:wheatSeeds");
}

// Watering that the world refuses (the cell's chunk is not loaded) keeps the
// water in the container.
TEST(Farmland, WaterForAWateringTheWorldRefusesStaysInTheContainer) {
    GameWorld world;
    Player& player = world.player(test::canister().filled("main:water", 100));
    const Block& farmland = *blockRegistry.getBlockByName("main:farmland");
    // Calls onInteract on the registry's farmland block, bypassing any world lookup, at
    // coordinates that per the comment above lie in no loaded chunk.
    farmland.onInteract(*world, player, 1000, 1000, 1000, 5);
    EXPECT_EQ(test::canister().readState(player.inventory[0]).amount, 100);
    EXPECT_EQ(test::canister().readState(player.inventory[0]).fluid, "main:water");
}

TEST(Farmland, DropsByNutritionAndCollidesAsAWholeCell) {
    GameWorld world;
    // Farmland drops by nutrition alone, with water held at 3: 0 gives sand, 1 and 2 give dirt, 3
    // gives grass.
    const char* drops[4] = {"main:sand 1", "main:dirt 1", "main:dirt 1", "main:grass 1"};
    for (int n = 0; n < 4; ++n) {
        world->put(0, 0, 0, "main:farmland", farmMeta(n, 3));
        world->breakBlock(0, 0, 0);
        EXPECT_EQ(world.takeDrops(), std::vector<std::string>{drops[n]});
    }
    world->put(0, 0, 0, "main:farmland", 0);
    std::vector<BoundingBox<double>> boxes;
    world->getBlockAt(0, 0, 0)->getCollisionBoxes(*world, 0, 0, 0, boxes);
    EXPECT_EQ(boxes, (std::vector<BoundingBox<double>>{{0, 0, 0, 1, 1, 1}}));
    // Unlike the plants further down, the farmland blocks bodies with one full-cell box.
    EXPECT_TRUE(world->getBlockAt(0, 0, 0)->canManuallyDig());
    EXPECT_EQ(world->getBlockAt(0, 0, 0)->displayName, "Farm land");
}

// A wheat crop sown at (0, 0, 1) on farmland of that nutrition and water,
// with nothing near to refill the farmland.
struct Field {
    // The world member is constructed before this body runs, even though it is declared below, so
    // the puts and the click act on a live world.
    Field(int nutrition, int water) {
        world->put(0, 0, 0, "main:farmland", farmMeta(nutrition, water));
        world.player(test::blockStack("main:wheatSeeds"));
        // Clicking the top face with seeds sows the crop at (0, 0, 1) through normal placement,
        // which also schedules its first growth step.
        world.click(0, 0, 0, 5);
    }
    // The crop's low two bits are its stage: 0 sown, 1 and 2 growing and ripe, 3 withered; bits 2
    // and 3 keep the nutrition at sowing.
    int stage() { return world->getBlockMeta(0, 0, 1) & 3; }
    int nutrition() { return FarmLand::getNutritionFromMeta(world->getBlockMeta(0, 0, 0)); }
    int water() { return FarmLand::getWaterLevelFromMeta(world->getBlockMeta(0, 0, 0)); }
    std::vector<std::pair<uint64_t, uint32_t>> cropSignals() { return pendingAt(*world, 0, 0, 1); }
    GameWorld world;
};

// One growth step takes one nutrition and one water on the first step and only water on the
// second, so water 2 is just enough and ends at 0.
TEST(Wheat, GrowsByStagesOnWaterAndNutrition) {
    // Sown at nutrition 2 with water 2: two steps, each a day and a half
    // plus up to 17999 ticks.
    Field field(2, 2);
    ASSERT_EQ(field.world->nameAt(0, 0, 1), "main:wheatSeeds");
    auto first = field.cropSignals();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_GE(first[0].first, 172800u);
    EXPECT_LT(first[0].first, 172800u + 18000);
    // Growth steps use signal value 0, unlike the farmland's checks with value 1.
    EXPECT_EQ(first[0].second, 0u);
    fireNext(*field.world, 0, 0, 1);
    EXPECT_EQ(field.stage(), 1);
    // (2 << 2) | 1 = 9: stage 1 with the sowing nutrition 2 still in bits 2 and 3 even though the
    // farmland is now at 1.
    EXPECT_EQ(field.world->getBlockMeta(0, 0, 1), (2 << 2) | 1);  // the sowing nutrition is kept
    EXPECT_EQ(field.nutrition(), 1);
    EXPECT_EQ(field.water(), 1);
    // Taking water changes the farmland, which schedules its own water check as a side effect of
    // the step.
    EXPECT_EQ(pendingAt(*field.world, 0, 0, 0).size(), 1u);  // the farmland checks its water
    auto second = field.cropSignals();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_GE(second[0].first, 172800u);
    fireNext(*field.world, 0, 0, 1);
    EXPECT_EQ(field.stage(), 2);
    EXPECT_EQ(field.nutrition(), 1);  // only the first step takes nutrition
    EXPECT_EQ(field.water(), 0);
    EXPECT_TRUE(field.cropSignals().empty());  // ripe: no further step
    field.world->breakBlock(0, 0, 1);
    EXPECT_EQ(field.world.takeDrops(), (std::vector<std::string>{"main:wheatSeeds 1", "main:wheat 4"}));
}

// Higher nutrition halves the wait and doubles the yield: 259200, 172800 and 86400 ticks per step,
// with 2, 4 and 8 wheat; each wait may run up to 17999 ticks longer.
TEST(Wheat, TimingAndYieldByNutrition) {
    struct Row {
        int nutrition;
        uint64_t stepTicks;
        std::vector<std::string> harvest;
    };
    for (const Row& row : {Row{1, 259200, {"main:wheatSeeds 1", "main:wheat 2"}},
                           Row{2, 172800, {"main:wheatSeeds 1", "main:wheat 4"}},
                           Row{3, 86400, {"main:wheatSeeds 2", "main:wheat 8"}}}) {
        SCOPED_TRACE(row.nutrition);
        // Water 3 covers both steps, so no case withers.
        Field field(row.nutrition, 3);
        for (int step = 0; step < 2; ++step) {
            auto pending = field.cropSignals();
            ASSERT_EQ(pending.size(), 1u);
            EXPECT_GE(pending[0].first, row.stepTicks);
            EXPECT_LT(pending[0].first, row.stepTicks + 18000);
            fireNext(*field.world, 0, 0, 1);
        }
        EXPECT_EQ(field.stage(), 2);
        // The harvest follows the sowing nutrition, not the farmland's now.
        field.world->setBlockMeta(0, 0, 0, farmMeta(0, 0), false);
        field.world->breakBlock(0, 0, 1);
        EXPECT_EQ(field.world.takeDrops(), row.harvest);
    }
}

// Meta 3 is the withered stage: it schedules nothing more and drops nothing.
TEST(Wheat, WithersWhenDryAndNeverGrowsWithoutNutrition) {
    {
        // Dry at the first step: withered, and the farmland still loses nutrition.
        Field field(3, 0);
        fireNext(*field.world, 0, 0, 1);
        EXPECT_EQ(field.world->getBlockMeta(0, 0, 1), 3);
        // The first step takes nutrition even though the missing water withers the crop: 3 becomes
        // 2.
        EXPECT_EQ(field.nutrition(), 2);
        EXPECT_EQ(field.water(), 0);
        EXPECT_TRUE(field.cropSignals().empty());
        field.world->breakBlock(0, 0, 1);
        EXPECT_TRUE(field.world.takeDrops().empty());
    }
    {
        // Dry at the second step: withered, nutrition kept.
        Field field(2, 1);
        fireNext(*field.world, 0, 0, 1);
        EXPECT_EQ(field.water(), 0);
        // Water 1 was used by the first step, so the second finds none; the nutrition taken at the
        // first step stays at 1.
        fireNext(*field.world, 0, 0, 1);
        EXPECT_EQ(field.world->getBlockMeta(0, 0, 1), 3);
        EXPECT_EQ(field.nutrition(), 1);
    }
    {
        // No nutrition: nothing scheduled; broken it gives the seeds back.
        Field field(0, 3);
        EXPECT_TRUE(field.cropSignals().empty());
        // A stray signal neither grows it nor schedules a step of no wait.
        field.world->sendSignal(0, 0, 1, 0, 1);
        // One tick is enough to deliver the stray signal before the checks below.
        field.world->runTicks(1);
        EXPECT_EQ(field.stage(), 0);
        EXPECT_TRUE(field.cropSignals().empty());
        EXPECT_EQ(field.nutrition(), 0);
        field.world->breakBlock(0, 0, 1);
        EXPECT_EQ(field.world.takeDrops(), std::vector<std::string>{"main:wheatSeeds 1"});
    }
}

TEST(Wheat, StandsOnlyOnFarmlandAndFallsWithIt) {
    GameWorld world;
    world->put(0, 0, 0, "main:dirt");
    world.player(test::blockStack("main:wheatSeeds"));
    world.click(0, 0, 0, 5);
    // Seeds clicked onto dirt leave the cell above empty: they stand only on farmland.
    EXPECT_EQ(world->nameAt(0, 0, 1), "main:air");
    // Breaking the farmland breaks a growing crop, which gives its seeds.
    Field field(2, 3);
    fireNext(*field.world, 0, 0, 1);
    ASSERT_EQ(field.stage(), 1);
    // Notified, but the farmland is still farmland, so the crop stays.
    field.world->setBlockMeta(0, 0, 0, farmMeta(1, 1), true);  // a water change is fine
    EXPECT_EQ(field.world->nameAt(0, 0, 1), "main:wheatSeeds");
    field.world->breakBlock(0, 0, 0);
    EXPECT_EQ(field.world->nameAt(0, 0, 1), "main:air");
    // The crop broke while the farmland was being replaced: its drop comes first.
    EXPECT_EQ(field.world.takeDrops(), (std::vector<std::string>{"main:wheatSeeds 1", "main:dirt 1"}));
}

TEST(Wheat, AStepWritesTheCellBelowOnlyWhenItIsFarmland) {
    Field field(2, 3);
    // Something put under the crop without notifying it.
    field.world->put(0, 0, 0, "main:stone");
    fireNext(*field.world, 0, 0, 1);
    EXPECT_EQ(field.world->nameAt(0, 0, 0), "main:stone");
    // The stone's meta stays 0: the step does not write water or nutrition into a cell that is not
    // farmland.
    EXPECT_EQ(field.world->getBlockMeta(0, 0, 0), 0);
    EXPECT_EQ(field.world->getBlockMeta(0, 0, 1), 3);  // withered
    EXPECT_TRUE(field.cropSignals().empty());
    // A crop put on stone directly schedules nothing.
    field.world->setBlockAt(3, 0, 1, "main:wheatSeeds", 0, true);
    EXPECT_TRUE(pendingAt(*field.world, 3, 0, 1).empty());
}

TEST(Wheat, LooksAndBodies) {
    GameWorld world;
    world->put(0, 0, 0, "main:farmland", 0);
    // Meta 2 is the ripe stage; the checks below also cover the sprite sets of the other stages.
    world->put(0, 0, 1, "main:wheatSeeds", 2);
    const auto& wheat = dynamic_cast<const FarmPlant&>(*world->getBlockAt(0, 0, 1));
    EXPECT_EQ(wheat.displayName, "Wheat seeds");
    EXPECT_EQ(wheat.hardness, 4);
    EXPECT_TRUE(wheat.canManuallyDig());
    EXPECT_EQ(wheat.getIcon().x, blockRegistry.getAtlas()["plants/wheat/seedsIcon"].x);
    // One sprite set per stage, 0 to 3; the withered stage 3 has 11 boxes and uses the dead
    // texture.
    ASSERT_EQ(wheat.spriteBoxes.size(), 4u);
    EXPECT_EQ(wheat.spriteBoxes[0].size(), 16u);
    EXPECT_EQ(wheat.spriteBoxes[3].size(), 11u);
    EXPECT_EQ(wheat.spriteBoxes[2][1], (BoundingBox<double>{0.25, 0, 0, 0.375, 0.125, 1}));
    EXPECT_EQ(wheat.spriteBoxes[1][6], (BoundingBox<double>{0.5, 0.25, 0, 0.625, 0.375, 0.5}));
    EXPECT_EQ(wheat.faceTextures[3][0].x, blockRegistry.getAtlas()["plants/wheat/dead"].x);
    // Bodies walk through; rays hit only the stalks.
    EXPECT_FALSE(wheat.isIntersectedBy(*world, 0, 0, 1, BoundingBox<double>{0, 0, 1, 1, 1, 2}));
    int side = -1;
    // Rays start below the cell and go along +y; at x 0.0625 the ray meets a stalk on side 2,
    // while at x 0.1875 it passes between stalks.
    EXPECT_TRUE(wheat.isIntersectedBy(*world, 0, 0, 1, glm::dvec3(0.0625, -1, 1.5), glm::vec3(0, 1, 0), side));
    EXPECT_EQ(side, 2);
    EXPECT_FALSE(wheat.isIntersectedBy(*world, 0, 0, 1, glm::dvec3(0.1875, -1, 1.5), glm::vec3(0, 1, 0), side));
}

TEST(WildPlants, PlacementAndSupport) {
    struct Case {
        const char* plant;
        const char* below;
        bool placed;
    };
    // Tulips need dirt or grass, farmland is refused, tall grass takes stone, and the crystal
    // takes any cell below, air included.
    for (const Case& c : {Case{"main:tulip", "main:dirt", true}, Case{"main:tulip", "main:grass", true},
                          Case{"main:tulip", "main:stone", false}, Case{"main:tulip", "main:sand", false},
                          Case{"main:tulip", "main:farmland", false}, Case{"main:oysterMushroom", "main:grass", true},
                          Case{"main:agaricMushroom", "main:farmland", false}, Case{"main:tallGrass", "main:stone", true},
                          Case{"main:lapisCrystal", "main:sand", true}, Case{"main:lapisCrystal", "main:air", true}}) {
        SCOPED_TRACE(std::string(c.plant) + " on " + c.below);
        GameWorld world;
        world->put(0, 0, 0, c.below);
        EXPECT_EQ(world.place(0, 0, 1, c.plant), c.placed);
    }
    // A plant breaks when the cell below changes in any way, not beside or above.
    GameWorld world;
    world->put(0, 0, 0, "main:dirt");
    ASSERT_TRUE(world.place(0, 0, 1, "main:tulip"));
    // Neighbours beside and above change with notification, yet the tulip stays.
    world->setBlockAt(1, 0, 1, "main:stone", 0, true);
    world->setBlockAt(0, 0, 2, "main:stone", 0, true);
    EXPECT_EQ(world->nameAt(0, 0, 1), "main:tulip");
    // Only the meta of the dirt below changes, and that alone breaks the tulip and drops it.
    world->setBlockMeta(0, 0, 0, 1, true);  // still dirt, but changed
    EXPECT_EQ(world->nameAt(0, 0, 1), "main:air");
    EXPECT_EQ(world.takeDrops(), std::vector<std::string>{"main:tulip 1"});
    ASSERT_TRUE(world.place(0, 0, 1, "main:oysterMushroom"));
    world->breakBlock(0, 0, 0);
    // The mushroom breaks as its support is broken, so its drop comes before the dirt's.
    EXPECT_EQ(world.takeDrops(), (std::vector<std::string>{"main:oysterMushroom 1", "main:dirt 1"}));
    // A crystal stays when its support goes.
    world->put(5, 0, 0, "main:stone");
    world->put(5, 0, 1, "main:lapisCrystal", 4);
    world->breakBlock(5, 0, 0);
    EXPECT_EQ(world->nameAt(5, 0, 1), "main:lapisCrystal");
}

TEST(WildPlants, DropsDiggingAndBodies) {
    GameWorld world;
    int seeds = 0;
    // Tall grass drops seeds by chance; over 300 breaks the bounds accept a rate between 20% and
    // 40%, and each drop is a single seed.
    for (int i = 0; i < 300; ++i) {
        world->put(0, 0, 0, "main:tallGrass");
        world->breakBlock(0, 0, 0);
        for (const std::string& drop : world.takeDrops()) {
            EXPECT_EQ(drop, "main:wheatSeeds 1");
            ++seeds;
        }
    }
    EXPECT_GT(seeds, 60);
    EXPECT_LT(seeds, 120);
    struct Row {
        const char* name;
        const char* displayName;
        float hardness;
        bool hand, bodiesCollide;
    };
    for (const Row& row : {Row{"main:oysterMushroom", "King Oyster Mushroom", 1, true, false},
                           Row{"main:agaricMushroom", "Fly Agaric Mushroom", 1, true, false},
                           Row{"main:tallGrass", "Tall grass", 1, true, false}, Row{"main:tulip", "Tulip", 1, true, false},
                           Row{"main:lapisCrystal", "Lapis Lazuli Crystal", 500, false, true}}) {
        SCOPED_TRACE(row.name);
        // Meta 4 is set for each block alike; the checks below do not depend on it.
        world->put(2, 2, 2, row.name, 4);
        const Block* block = world->getBlockAt(2, 2, 2);
        EXPECT_EQ(block->displayName, row.displayName);
        EXPECT_EQ(block->hardness, row.hardness);
        EXPECT_EQ(block->canManuallyDig(), row.hand);
        EXPECT_EQ(block->isIntersectedBy(*world, 2, 2, 2, BoundingBox<double>{2, 2, 2, 3, 3, 3}), row.bodiesCollide);
    }
    EXPECT_EQ(blockRegistry.getBlockByName("main:tallGrass")->getIcon().x, blockRegistry.getAtlas()["grassTop"].x);
    EXPECT_EQ(blockRegistry.getBlockByName("main:oysterMushroom")->getIcon().x,
              blockRegistry.getAtlas()["oysterMushroomSide"].x);
}

TEST(Crystals, GrowFromTheFaceTheirMetaNamesGlowAndDropLapis) {
    GameWorld world;
    const Block* crystal = blockRegistry.getBlockByName("main:lapisCrystal");
    struct Row {
        int meta;
        const char* face;
        BoundingBox<double> firstPrism;
    };
    // The expected prisms are in world coordinates for the cell at (1, 1, 0), so they start at 1
    // on x and y; the face each meta grows from is the one named in the row.
    for (const Row& row : {Row{4, "floor", {1.125, 1.125, 0, 1.5, 1.5, 0.75}}, Row{9, "+y face", {1.125, 1.25, 0.125, 1.5, 2, 0.5}},
                           Row{5, "ceiling", {1.125, 1.125, 0.25, 1.5, 1.5, 1}}, Row{1, "+x face", {1.25, 1.125, 0.125, 2, 1.5, 0.5}}}) {
        SCOPED_TRACE(row.face);
        world->put(1, 1, 0, "main:lapisCrystal", uint8_t(row.meta));
        std::vector<BoundingBox<double>> boxes;
        crystal->getCollisionBoxes(*world, 1, 1, 0, boxes);
        ASSERT_EQ(boxes.size(), 3u);
        EXPECT_EQ(boxes[0], row.firstPrism);
        // The light colour is the same blue for every meta tried.
        EXPECT_EQ(crystal->getLightColor(uint8_t(row.meta)), glm::vec3(0, 0, 1));
    }
    // Every prism of sprite k touches the cell face of side k.
    const auto& sprites = dynamic_cast<const SpriteBlock&>(*crystal).spriteBoxes;
    for (int k = 0; k < 6; ++k) {
        for (const auto& b : sprites[k]) {
            // Gap from a prism to each cell face, in side order -x, +x, -y, +y, -z, +z; sprite set
            // k must close the gap on side k.
            const double touching[6] = {b.minX, 1 - b.maxX, b.minY, 1 - b.maxY, b.minZ, 1 - b.maxZ};
            EXPECT_EQ(touching[k], 0) << k;
        }
    }
    world->breakBlock(1, 1, 0);
    EXPECT_EQ(world.takeDrops(), std::vector<std::string>{"main:lapis 1"});
    // The mesher lights a crystal's cell in its colour.
    auto r = std::make_shared<ChunkRenderer>(*world, glm::ivec3(0), false);
    r->blockIds[5] = world->getBlockId("main:lapisCrystal");
    r->blockMeta[5] = 200;
    r->generateRenderData();
    ASSERT_EQ(r->lights.size(), 1u);
    EXPECT_EQ(r->lights[0].color, glm::vec3(0, 0, 1));
    // The light sits at the centre of the cell at x 5, so array index 5 is that cell.
    EXPECT_EQ(r->lights[0].position, glm::vec3(5.5f, 0.5f, 0.5f));
}

}  // namespace
