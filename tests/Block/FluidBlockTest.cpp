// Fluid blocks and levelling: the cases of the levelling pass, its retry over
// loading chunks, how it reports what it changed, the surface mesh, the
// signals a neighbour change sends, and swimming through fluid.
#include <gtest/gtest.h>

#include "Block/BlockRegistry.h"
#include "Block/FluidBlock.h"
#include "BlockTestSupport.h"
#include "World/ChunkRenderer.h"
#include "World/Fluid.h"
#include "World/FluidPhysics.h"
#include "World/SwimPhysics.h"

namespace {

using test::GameWorld;

// A stone floor at z = 0 under every chunk column.
void stoneFloor(test::TestLocalWorld& world, Chunk& chunk) {
    // Only chunks whose origin sits at z = 0 get stone, and only in their lowest plane, so the
    // floor is the single plane z = 0 under water placed at z = 1.
    if (chunk.origin.z != 0) return;
    const int stone = world.getBlockId("main:stone");
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) chunk.at(x, y, 0) = stone;
}

// Level of a water cell, -1 for air, -2 for anything else.
int level(test::TestLocalWorld& world, int x, int y, int z) {
    const std::string& name = world.nameAt(x, y, z);
    if (name == "main:air") return -1;
    // A water cell's meta is its level, 0 to 255, so the sentinels -1 and -2 can never be mistaken
    // for a real level.
    if (name == "main:waterBlock") return world.getBlockMeta(x, y, z);
    return -2;
}

// Runs the pass a fluid signal at the cell runs.
void runPass(test::TestLocalWorld& world, int x, int y, int z) {
    // Sends the block at the cell signal value 0, the value a neighbour change schedules, so the
    // levelling runs at once instead of on a later tick.
    world.getBlockAt(x, y, z)->onSignal(world, x, y, z, 0);
}

TEST(FluidLevelling, FullCellOnAFloorSpreadsOneUnitOverTwoHundredFiftySixCells) {
    GameWorld world(-16, -16, 0, 15, 15, 15, stoneFloor);
    world->put(0, 0, 1, "main:waterBlock", 255);
    FluidPhysics physics(*world, 0, 0, 1);
    ASSERT_FALSE(physics.isLoadingInProgress());
    // A cell of level L holds L + 1 units, so the single full cell gives 255 + 1 = 256.
    EXPECT_EQ(physics.getTotal(), 256);
    // 257 cells are gathered, one more than the 256 one-unit cells needed; the last of them stays
    // air after the update.
    EXPECT_EQ(physics.getCount(), 257);
    // The walk goes -x first as far as the count allows: a straight line.
    const auto& layer = physics.getLayers().at(1);
    ASSERT_EQ(layer.size(), 257u);
    // The i-th gathered cell is (-i, 0, 1): every step of this walk goes along -x.
    for (int i = 0; i < 257; ++i) EXPECT_EQ(layer[i], glm::ivec3(-i, 0, 1));
    physics.update();
    // 256 units over the first 256 cells gives one unit each, which is level 0.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(level(*world, -i, 0, 1), 0) << i;
    EXPECT_EQ(level(*world, -256, 0, 1), -1);
    EXPECT_EQ(physics.getLayers().count(2), 0u);  // air above is never taken in
}

// A closed stone box whose inside is the given cells; everything else of the
// loaded area is stone too.
void box(test::TestLocalWorld& world, const std::vector<glm::ivec3>& inside) {
    // Stone covers x and y from -2 to 4 and z from 0 to 6, so inside cells with x and y from -1 to
    // 3 and z from 1 to 5 keep a stone wall on every side.
    for (int z = 0; z <= 6; ++z)
        for (int y = -2; y <= 4; ++y)
            for (int x = -2; x <= 4; ++x) world.put(x, y, z, "main:stone");
    // Air is carved after the stone fill, so the listed cells override it.
    for (const glm::ivec3& c : inside) world.put(c.x, c.y, c.z, "main:air");
}

TEST(FluidLevelling, Cases) {
    // Water put into the box before the pass: a cell and its level, stored as meta.
    struct Water {
        glm::ivec3 cell;
        int meta;
    };
    struct Case {
        const char* what;
        std::vector<glm::ivec3> inside;  // air cells of the box
        std::vector<Water> before;
        // Cell whose signal starts the pass; the gathering order, and so which cell gets a
        // remainder unit, begins there.
        glm::ivec3 start;
        std::vector<std::pair<glm::ivec3, int>> after;  // level, -1 air
    };
    // Worked numbers: meta 6 is 7 units, and 7 / 3 = 2 remainder 1, so the first gathered cell
    // gets 3 units (level 2) and the others 2 (level 1). In the fifth case 256 + 256 + 101 = 613
    // units: the two lower cells take 512, the 101 left split 51 and 50 (levels 50 and 49), and
    // the top cell empties.
    const std::vector<Case> cases = {
        {"a full cell falls down a one-cell shaft into the air below",
         {{0, 0, 1}, {0, 0, 2}, {0, 0, 3}},
         {{{0, 0, 2}, 255}},
         {0, 0, 2},
         {{{0, 0, 1}, 255}, {{0, 0, 2}, -1}, {{0, 0, 3}, -1}}},
        {"three cells share seven units: 3, 2 and 2 in gathering order",
         {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}},
         {{{0, 0, 1}, 6}},
         {0, 0, 1},
         {{{0, 0, 1}, 2}, {{1, 0, 1}, 1}, {{2, 0, 1}, 1}}},
        {"the same from the other end: the start cell comes first",
         {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}},
         {{{2, 0, 1}, 6}},
         {2, 0, 1},
         {{{2, 0, 1}, 2}, {{1, 0, 1}, 1}, {{0, 0, 1}, 1}}},
        {"exactly n × 256 fills the lowest layer and empties the one above",
         {{0, 0, 1}, {1, 0, 1}, {0, 0, 2}, {1, 0, 2}},
         {{{0, 0, 2}, 255}, {{1, 0, 2}, 255}},
         {0, 0, 2},
         {{{0, 0, 1}, 255}, {{1, 0, 1}, 255}, {{0, 0, 2}, -1}, {{1, 0, 2}, -1}}},
        {"a layer that cannot be filled shares what is left and higher layers empty",
         {{0, 0, 1}, {1, 0, 1}, {0, 0, 2}, {1, 0, 2}, {0, 0, 3}},
         {{{0, 0, 3}, 255}, {{0, 0, 2}, 255}, {{1, 0, 2}, 100}},
         {0, 0, 3},
         {{{0, 0, 1}, 255}, {{1, 0, 1}, 255}, {{0, 0, 2}, 50}, {{1, 0, 2}, 49}, {{0, 0, 3}, -1}}},
        {"a cell of level 0 alone stays as it is",
         {{0, 0, 1}},
         {{{0, 0, 1}, 0}},
         {0, 0, 1},
         {{{0, 0, 1}, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh world per case keeps one case's water and signals out of the next.
        GameWorld world(-16, -16, 0, 15, 15, 15);
        box(*world, c.inside);
        // The level goes into the cell's meta byte.
        for (const Water& w : c.before) world->put(w.cell.x, w.cell.y, w.cell.z, "main:waterBlock", uint8_t(w.meta));
        runPass(*world, c.start.x, c.start.y, c.start.z);
        // Only the listed cells are checked; -1 means the cell must end as air.
        for (const auto& [cell, expected] : c.after) {
            EXPECT_EQ(level(*world, cell.x, cell.y, cell.z), expected) << cell.x << " " << cell.y << " " << cell.z;
        }
    }
}

TEST(FluidLevelling, ReportsChangedCellsAndKeepsBorderPlanesInStep) {
    // The range covers two chunks along x, 0 to 15 and 16 to 31, so the trough below straddles
    // their border.
    GameWorld world(-16, -16, 0, 31, 15, 15);
    // A closed trough of three cells across the chunk border x = 15 | 16.
    for (int z = 0; z <= 2; ++z)
        for (int y = -1; y <= 1; ++y)
            for (int x = 14; x <= 18; ++x) world->put(x, y, z, "main:stone");
    // Level 9 is 10 units, to be shared by the start cell and the two air cells beside it.
    world->put(15, 0, 1, "main:waterBlock", 9);
    world->put(16, 0, 1, "main:air");
    world->put(17, 0, 1, "main:air");
    std::shared_ptr<Chunk> left = world->getChunk(0, 0, 0, false, false);
    std::shared_ptr<Chunk> right = world->getChunk(16, 0, 0, false, false);
    // Both flags are cleared first, so the checks after the pass show that it marked each chunk
    // whose cells it wrote.
    left->meshDirty = false;
    right->meshDirty = false;
    // Cleared so that only grid updates made by the pass are compared below.
    world->gridUpdates.clear();
    runPass(*world, 15, 0, 1);
    const int water = world->getBlockId("main:waterBlock");
    // 10 units over 3 cells: 4, 3, 3.
    EXPECT_EQ(world->gridUpdates, (std::vector<test::TestLocalWorld::GridUpdate>{
                                      {15, 0, 1, water, 3}, {16, 0, 1, water, 2}, {17, 0, 1, water, 2}}));
    // Each chunk holding a rewritten cell, on either side of the border, has its mesh marked for
    // rebuilding.
    EXPECT_TRUE(left->meshDirty);
    EXPECT_TRUE(right->meshDirty);
    // The right chunk's plane facing the left chunk now shows water.
    EXPECT_EQ(right->onSurface(0, 0, 1).load(), water);
    EXPECT_EQ(world->getSurfaceBlockAt(16, 0, 1)->name, "main:waterBlock");
    // A second pass changes nothing, so it reports nothing.
    world->gridUpdates.clear();
    runPass(*world, 15, 0, 1);
    EXPECT_TRUE(world->gridUpdates.empty());
}

TEST(FluidLevelling, ABodyReachingALoadingChunkWritesNothingAndRetriesEachTick) {
    // Only the chunk at the origin exists at first; the trough leads out of it at x = 15.
    GameWorld world(0, 0, 0, 15, 15, 15);
    // A trough along x from 11 to 15, open towards the chunk beyond +x.
    for (int x = 10; x <= 15; ++x) {
        world->put(x, 3, 0, "main:stone");
        world->put(x, 2, 1, "main:stone");
        world->put(x, 4, 1, "main:stone");
    }
    // An end wall at x = 10 closes the channel's -x end; the +x end stays open into the chunk not
    // yet loaded.
    world->put(10, 3, 1, "main:stone");
    world->put(15, 3, 1, "main:waterBlock", 255);
    // While set, chunk loads are queued in deferred instead of finishing, so the chunk beyond x =
    // 15 stays loading.
    world->deferLoads = true;
    // A neighbour change schedules the pass for the next tick.
    world->setBlockAt(15, 3, 2, "main:glass", 0, true);  // above: nothing
    EXPECT_TRUE(world->signals.empty());
    // Placing glass with notify true tells the water beside it; removing it with false tells
    // nobody, so one signal is queued and the cell is air again for the water.
    world->setBlockAt(14, 3, 1, "main:glass", 0, true);
    world->setBlockAt(14, 3, 1, "main:air", 0, false);
    ASSERT_EQ(world->signals.size(), 1u);
    // Signals are keyed by the tick they are due in, here the next one.
    EXPECT_EQ(world->signals.begin()->first, world->tick + 1);
    EXPECT_EQ(world->signals.begin()->second, (std::vector<LocalWorld::ScheduledSignal>{{15, 3, 1, 0}}));

    // Each tick the signal runs, finds the chunk beyond still loading, leaves the water alone and
    // queues itself for the following tick; three rounds show the retry keeps going.
    for (int i = 0; i < 3; ++i) {
        world->runTicks(1);
        EXPECT_EQ(level(*world, 15, 3, 1), 255);  // nothing written
        ASSERT_EQ(world->signals.size(), 1u);       // retried next tick
        EXPECT_EQ(world->signals.begin()->first, world->tick + 1);
    }
    // The pass started the load of the chunk beyond +x.
    ASSERT_FALSE(world->deferred.empty());
    EXPECT_EQ(world->deferred.front()->origin, glm::ivec3(16, 0, 0));
    // With loads no longer deferred, finishing the queue makes the chunk at x 16 available, so the
    // next tick's pass can write.
    world->deferLoads = false;
    world->completeDeferredLoads();
    world->runTicks(1);
    EXPECT_TRUE(world->signals.empty());
    // The 256 units end up one per cell, level 0, including the first cell of the new chunk, and
    // no signal is requeued.
    EXPECT_EQ(level(*world, 15, 3, 1), 0);
    EXPECT_EQ(level(*world, 16, 3, 1), 0);
}

TEST(FluidLevelling, AHugeBodyIsGatheredWithoutDeepRecursion) {
    // 128 × 128 full cells: a walk that recursed would go 16384 calls deep.
    GameWorld world(0, 0, 0, 127, 127, 15, [](test::TestLocalWorld& w, Chunk& chunk) {
        const int stone = w.getBlockId("main:stone");
        const int water = w.getBlockId("main:waterBlock");
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const int wx = chunk.origin.x + x, wy = chunk.origin.y + y;
                const bool wall = wx == 0 || wy == 0 || wx == 127 || wy == 127;
                // Chunks above z = 0 are left as they are.
                if (chunk.origin.z != 0) continue;
                chunk.at(x, y, 0) = stone;
                chunk.at(x, y, 1) = wall ? stone : water;
                chunk.meta(x, y, 1) = wall ? 0 : 255;
            }
        }
    });
    // The pass starts from an inner cell, (5, 5, 1), and must still gather the whole body.
    FluidPhysics physics(*world, 5, 5, 1);
    // 126 × 126 = 15876 cells, each holding 256 units.
    EXPECT_EQ(physics.getCount(), 126 * 126);
    EXPECT_EQ(physics.getTotal(), 126 * 126 * 256);
    physics.update();
    // Every gathered cell was already full and the layer is filled exactly, so the middle cell
    // stays at 255.
    EXPECT_EQ(level(*world, 64, 64, 1), 255);
}

TEST(FluidBlocks, SurfaceMeshFollowsTheLevel) {
    GameWorld world;
    auto surface = [&](int meta, const std::string& above) {
        // A renderer for the chunk at the origin, whose cell arrays are filled by hand below.
        auto r = std::make_shared<ChunkRenderer>(*world, glm::ivec3(0), false);
        // Index x + 16 y + 256 z: this is local cell (2, 3, 4).
        r->blockIds[2 + 16 * 3 + 256 * 4] = world->getBlockId("main:waterBlock");
        r->blockMeta[2 + 16 * 3 + 256 * 4] = uint8_t(meta);
        // Index for (2, 3, 5), the cell just above the water.
        r->blockIds[2 + 16 * 3 + 256 * 5] = world->getBlockId(above);
        // Builds the vertices and indices checked below from blockIds and blockMeta.
        r->generateRenderData();
        return r;
    };
    // Expected texture coordinates come from the water block's icon.
    const BlockAtlas::Texture t = blockRegistry.getBlockByName("main:waterBlock")->getIcon();
    // Heights 4 + level / 255 and whether anything is drawn.
    struct Row {
        int meta;
        std::string above;
        bool drawn;
        float height;
    };
    // Rows: full water under water or stone draws no top; under air or glass it sits at 4 + 255 /
    // 255 = 5; level 254 under water is drawn at about 4.996; level 0 lies flat at 4.
    for (const Row& row : std::vector<Row>{{255, "main:waterBlock", false, 0},
                                           {255, "main:stone", false, 0},
                                           {255, "main:air", true, 5},
                                           {255, "main:glass", true, 5},
                                           {254, "main:waterBlock", true, float(4 + 254 / 255.0)},
                                           {0, "main:air", true, 4}}) {
        SCOPED_TRACE(std::to_string(row.meta) + " under " + row.above);
        auto r = surface(row.meta, row.above);
        // The water's own quad is the first; anything above comes after it.
        const bool hasWaterQuad = !r->vertices.empty() && r->vertices[0].normal == glm::vec3(0, 0, 1) &&
                                  r->vertices[0].position.z < 5.0001f && r->vertices[0].uVec == glm::vec3(1, 0, 0) &&
                                  r->vertices[2].position == glm::vec3(2, 3, row.height);
        EXPECT_EQ(hasWaterQuad, row.drawn);
        if (!row.drawn) continue;
        const WorldVertex* v = r->vertices.data();
        // The four corners of cell (2, 3) lie at one height, in the order (3, 3), (2, 4), (2, 3),
        // (3, 4).
        EXPECT_EQ(v[0].position, glm::vec3(3, 3, row.height));
        EXPECT_EQ(v[1].position, glm::vec3(2, 4, row.height));
        EXPECT_EQ(v[2].position, glm::vec3(2, 3, row.height));
        EXPECT_EQ(v[3].position, glm::vec3(3, 4, row.height));
        // Texture corners follow the same vertex order, so corner (2, 3) maps to uMin, vMax.
        EXPECT_EQ(v[0].texCoords, glm::vec2(t.uMax, t.vMax));
        EXPECT_EQ(v[1].texCoords, glm::vec2(t.uMin, t.vMin));
        EXPECT_EQ(v[2].texCoords, glm::vec2(t.uMin, t.vMax));
        EXPECT_EQ(v[3].texCoords, glm::vec2(t.uMax, t.vMin));
        // Two triangles, 0-1-2 and 3-1-0, share the diagonal from vertex 0 to vertex 1.
        EXPECT_EQ(std::vector<uint32_t>(r->indices.begin(), r->indices.begin() + 6),
                  (std::vector<uint32_t>{0, 1, 2, 3, 1, 0}));
    }
}

TEST(FluidBlocks, SwimmingThroughFluid) {
    GameWorld world;
    // Stone at the bottom, then a full water cell, then a full oil cell on top.
    world->put(0, 0, 0, "main:stone");
    world->put(0, 0, 1, "main:waterBlock", 255);
    world->put(0, 0, 2, "main:oilBlock", 255);
    // Rays and bodies pass through fluid.
    World::RayCastResult ray = world->castRay(0.5, 0.5, 4.5, 0, 0, -1, 8);
    EXPECT_TRUE(ray.hit);
    EXPECT_EQ(glm::ivec3(ray.x, ray.y, ray.z), glm::ivec3(0, 0, 0));
    const Block* water = world->getBlockAt(0, 0, 1);
    // Even a box that fills the water cell exactly does not intersect it.
    EXPECT_FALSE(water->isIntersectedBy(*world, 0, 0, 1, BoundingBox<double>{0, 0, 1, 1, 1, 2}));
    EXPECT_TRUE(water->canReplaceWithPlacedBlock());
    // Because the water may be replaced, placing glass into its cell succeeds.
    EXPECT_TRUE(world.place(0, 0, 1, "main:glass"));
    EXPECT_EQ(world->nameAt(0, 0, 1), "main:glass");

    // Each fluid block keeps one swimming physics, of its own fluid.
    MovementPhysics& inWater = blockRegistry.getBlockByName("main:waterBlock")->getPlayerMovementPhysicsInside();
    // Two calls return the same object, so each block keeps one.
    EXPECT_EQ(&inWater, &blockRegistry.getBlockByName("main:waterBlock")->getPlayerMovementPhysicsInside());
    auto* swim = dynamic_cast<SwimPhysics*>(&inWater);
    ASSERT_NE(swim, nullptr);
    EXPECT_EQ(swim->fluid.name, "main:water");
    auto* swimOil =
        dynamic_cast<SwimPhysics*>(&blockRegistry.getBlockByName("main:oilBlock")->getPlayerMovementPhysicsInside());
    ASSERT_NE(swimOil, nullptr);
    EXPECT_EQ(swimOil->fluid.name, "main:oil");

    // One stroke forward (yaw 0 looks along +y), then a jump, in water.
    Player& player = world.player();
    // Yaw 0 looks along +y, pitch 0 keeps the stroke level, and zero velocity makes the numbers
    // below exact.
    player.yaw = 0;
    player.pitch = 0;
    player.velocity = glm::vec3(0);
    player.controlFlags = ControlFlag::Forward;
    swim->update(player);
    EXPECT_FLOAT_EQ(player.velocity.x, 0);
    // 0.03 - 0.1 × 0.03 = 0.027 along +y; with no vertical input z ends at -0.005.
    EXPECT_FLOAT_EQ(player.velocity.y, 0.03f - 0.1f * 0.03f);
    EXPECT_FLOAT_EQ(player.velocity.z, -0.005f);
    player.controlFlags = ControlFlag::Jump;
    swim->update(player);
    // 0.2 - 0.1 × 0.2 - 0.005 = 0.175 upward after the jump.
    EXPECT_FLOAT_EQ(player.velocity.z, 0.2f - 0.1f * 0.2f - 0.005f);
}

TEST(FluidBlocks, OnlyChangesBesideOrBelowScheduleAPassAndItIsStoredAsASignal) {
    GameWorld world;
    world->put(0, 0, 1, "main:waterBlock", 255);
    // Sides 0 to 4 each queue one pass for the water cell; side 5 alone, the side above, queues
    // none.
    for (int side = 0; side < 6; ++side) {
        SCOPED_TRACE(side);
        // Cleared each round so the checks see only this side's signal.
        world->signals.clear();
        blockRegistry.getBlockByName("main:waterBlock")->onNeighborUpdated(*world, 0, 0, 1, side);
        if (side == 5) {
            EXPECT_TRUE(world->signals.empty());
            continue;
        }
        ASSERT_EQ(world->signals.size(), 1u);
        EXPECT_EQ(world->signals.begin()->first, world->tick + 1);
        EXPECT_EQ(world->signals.begin()->second, (std::vector<LocalWorld::ScheduledSignal>{{0, 0, 1, 0}}));
    }
    // As stored in the dynamic state: tick, time of day, one group of one
    // 16-byte record {0, 0, 1, value 0} due at the next tick.
    world->signals.clear();
    // Stone placed with notify true beside the water queues exactly one signal for it.
    world->setBlockAt(1, 0, 1, "main:stone", 0, true);
    Bytes expected;
    // The first uint32 counts groups and comes before the due tick; the second counts the records
    // in that group.
    serializeInto(expected, world->tick, world->getTimeOfDay(), uint32_t(1), world->tick + 1, uint32_t(1),
                  int32_t(0), int32_t(0), int32_t(1), uint32_t(0));
    EXPECT_EQ(world->encodeDynamicState(), expected);
}

TEST(FluidBlocks, IdentityAndLooks) {
    // Makes sure the game's blocks are registered before the registry is read.
    test::registerGame();
    for (const char* name : {"main:waterBlock", "main:oilBlock"}) {
        const Block* block = blockRegistry.getBlockByName(name);
        EXPECT_EQ(block->displayName, "<FLUID BLOCK>");
        EXPECT_EQ(block->hardness, 0);
        EXPECT_FALSE(block->isFullyOpaque());
        EXPECT_TRUE(block->concealsFluidBelow());
        EXPECT_FALSE(block->canManuallyDig());
    }
    EXPECT_EQ(dynamic_cast<const FluidBlock*>(blockRegistry.getBlockByName("main:oilBlock"))->fluidName, "main:oil");
    // Only the water and oil fluid blocks are expected; no petrol block is registered.
    EXPECT_FALSE(blockRegistry.isValidBlock("main:petrolBlock"));
}

}  // namespace
