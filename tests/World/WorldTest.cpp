/*
 * Exercises `World` through `ManualWorld`, covering block lookup by id, name and position, ray
 * walking, random helpers, sky colour and player light, background-job busy state, unknown
 * commands, the chunk box kept around a player and entity message delivery. `GhostWorld` swaps the
 * block table for a single block that logs each ray test and never reports a hit, so the ray tests
 * can read the exact cells a walk visits. Several tests set the global `settings.viewDistance`,
 * which stays set for later tests.
 */
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "Block/BlockRegistry.h"
#include "Core/Format.h"
#include "Core/Settings.h"
#include "ManualWorld.h"
#include "TestContent.h"
#include "World/Player.h"
#include "WorldFixtures.h"

namespace {

using test::ManualWorld;

// Records every ray test and never reports a hit.
class GhostBlock : public test::RecordingBlock {
public:
    using RecordingBlock::RecordingBlock;
    bool isIntersectedBy(World&, int x, int y, int z, const glm::dvec3&, const glm::vec3&, int& side) const override {
        // `side` is recorded as the caller set it before the call; returning false lets the ray
        // continue to its reach.
        tested.push_back(formatString("$+ $+ $+ side $+", x, y, z, side));
        return false;
    }
    static std::vector<std::string> tested;
};
std::vector<std::string> GhostBlock::tested;

// A world whose every cell (id 0) is a ghost.
struct GhostWorld : ManualWorld {
    GhostWorld() {
        static test::PerTest<bool> registered;
        registered.get([] {
            // `testBlocks` runs first so air and the test blocks are registered before the ghost.
            test::testBlocks();
            blockRegistry.registerBlock<GhostBlock>("main:ghost", "Ghost");
            return true;
        });
        // With the ghost as the only table name it takes id 0. `blocks` is cleared so that `init`
        // rebuilds the id lookups from this table.
        blockTable = {"main:ghost"};
        blocks.clear();
        init();
        // Cleared after `init`, so the record holds only the ray tests that follow.
        GhostBlock::tested.clear();
    }
};

TEST(WorldBlocks, OutOfRangeIdsAndAbsentCellsReadAsAir) {
    ManualWorld world;
    Block* air = blockRegistry.getAirBlock();
    EXPECT_EQ(world.getBlockById(-1), air);
    // An id equal to the table size is one past the end.
    EXPECT_EQ(world.getBlockById(int(world.getBlockTable().size())), air);
    EXPECT_EQ(world.getBlockById(1)->name, "test:stone");
    EXPECT_EQ(world.getBlockAt(100, -200, 300), air);
    EXPECT_EQ(world.getBlockMeta(100, -200, 300), 0);
    EXPECT_EQ(world.getNumLoadedChunks(), 0);
    EXPECT_EQ(world.getBlockId("main:air"), 0);
    EXPECT_EQ(world.getBlockId("test:dirt"), 2);
    // An unknown name yields the table size, the same out-of-range id that reads as air.
    EXPECT_EQ(world.getBlockId("main:nothing"), int(world.getBlockTable().size()));
}

TEST(WorldBlocks, TableNamesWithoutABlockReadAsAir) {
    ManualWorld world;
    world.blockTable.push_back("main:retired");
    world.blocks.clear();
    world.init();
    // The appended name gets id 4, after the four entries the world starts with.
    EXPECT_EQ(world.getBlockById(4), blockRegistry.getAirBlock());
    EXPECT_FALSE(blockRegistry.isValidBlock("main:retired"));  // the lookup added nothing
}

TEST(WorldBlocks, CellsOfLoadedChunksAndTheirSurfaces) {
    ManualWorld world;
    // The chunk's origin is (-16, 0, 16), so local (15, 3, 0) is world (-1, 3, 16) and local (7,
    // 7, 15) is world (-9, 7, 31).
    auto chunk = world.getChunk(-16, 0, 16, true, false);
    chunk->at(15, 3, 0) = 1;
    chunk->meta(15, 3, 0) = 9;
    chunk->at(7, 7, 15) = 2;
    chunk->markLoadingComplete(world);
    EXPECT_EQ(world.getBlockAt(-1, 3, 16)->name, "test:stone");
    EXPECT_EQ(world.getBlockMeta(-1, 3, 16), 9);
    EXPECT_EQ(world.getSurfaceBlockAt(-1, 3, 16)->name, "test:stone");
    EXPECT_EQ(world.getSurfaceBlockAt(-9, 7, 31)->name, "test:dirt");
    // (-32, 0, 0) lies in no loaded chunk, so it reads as air.
    EXPECT_EQ(world.getSurfaceBlockAt(-32, 0, 0), blockRegistry.getAirBlock());
}

TEST(WorldBlocksDeathTest, SurfaceReadOfAnInnerCellStops) {
    ManualWorld world;
    // 5, 6 and -7 fall at local 5, 6 and 9 of their chunk, none on a chunk face.
    test::expectCrash([&] { world.getSurfaceBlockAt(5, 6, -7); },
                      "World::getSurfaceBlockAt() called on non-surface block (5, 6, -7)");
}

TEST(WorldRay, TestsEachCellItEntersUpToTheReach) {
    GhostWorld world;
    // Starting inside cell 0 along +x with reach 8, the walk tests cells 1 to 8, each entered
    // through side 0; along -z the first cell is entered through side 5.
    auto result = world.castRay(0.5, 0.5, 0.5, 1, 0, 0, 8);
    EXPECT_FALSE(result.hit);
    std::vector<std::string> expected;
    for (int x = 1; x <= 8; ++x) expected.push_back(formatString("$+ 0 0 side 0", x));
    EXPECT_EQ(GhostBlock::tested, expected);

    GhostBlock::tested.clear();
    world.castRay(0.5, 0.5, 0.5, 0, 0, -1, 8);
    ASSERT_EQ(GhostBlock::tested.size(), 8u);
    EXPECT_EQ(GhostBlock::tested.front(), "0 0 -1 side 5");

    // A boundary exactly at the reach ends the ray before that cell.
    GhostBlock::tested.clear();
    // Starting on the x = 0 boundary, cell 0 is tested too. The face at x = 3 lies exactly at the
    // reach of 3, so cell 3 is never entered.
    world.castRay(0, 0.5, 0.5, 1, 0, 0, 3);
    EXPECT_EQ(GhostBlock::tested, (std::vector<std::string>{"0 0 0 side 0", "1 0 0 side 0", "2 0 0 side 0"}));
}

TEST(WorldRay, ReportsTheEnteredCellPointAndFace) {
    ManualWorld world;
    auto chunk = world.makeLoaded(0, 0, 0);
    chunk->at(4, 2, 2) = 1;  // stone, a unit cube
    auto result = world.castRay(0.5, 2.5, 2.5, 1, 0, 0, 8);
    EXPECT_TRUE(result.hit);
    EXPECT_EQ(result.x, 4);
    EXPECT_EQ(result.y, 2);
    EXPECT_EQ(result.z, 2);
    EXPECT_EQ(result.side, 0);
    EXPECT_DOUBLE_EQ(result.entryX, 4.0);
    EXPECT_DOUBLE_EQ(result.entryY, 2.5);
    EXPECT_FALSE(world.castRay(0.5, 2.5, 2.5, 1, 0, 0, 3).hit);
}

TEST(WorldRay, BadInputHitsNothingAndEnds) {
    GhostWorld world;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double o[3], d[3], reach;
    };
    // Zero direction, NaN or infinite coordinates, NaN, infinite or negative reach, and origins
    // far outside the range of `int` must all stop before any cell is tested.
    const Case cases[] = {
        {{0.5, 0.5, 0.5}, {0, 0, 0}, 8},       {{nan, 0.5, 0.5}, {1, 0, 0}, 8},
        {{0.5, inf, 0.5}, {1, 0, 0}, 8},       {{0.5, 0.5, 0.5}, {nan, 0, 0}, 8},
        {{0.5, 0.5, 0.5}, {1, -inf, 0}, 8},    {{0.5, 0.5, 0.5}, {1, 0, 0}, nan},
        {{0.5, 0.5, 0.5}, {1, 0, 0}, inf},     {{0.5, 0.5, 0.5}, {1, 0, 0}, -1},
        {{1e300, 0.5, 0.5}, {1, 0, 0}, 8},     {{-3e9, 0.5, 0.5}, {1, 0, 0}, 8},
    };
    for (const Case& c : cases) {
        GhostBlock::tested.clear();
        auto result = world.castRay(c.o[0], c.o[1], c.o[2], c.d[0], c.d[1], c.d[2], c.reach);
        EXPECT_FALSE(result.hit);
        EXPECT_TRUE(GhostBlock::tested.empty()) << c.o[0] << " " << c.d[0] << " " << c.reach;
    }
    // A direction so small that the nudge cannot leave a boundary: the walk is
    // bounded instead of spinning in place.
    GhostBlock::tested.clear();
    auto result = world.castRay(0.5, 0.5, 0.5, 1e-300, 0, 0, 8);
    EXPECT_FALSE(result.hit);
    EXPECT_LE(GhostBlock::tested.size(), 30u);
}

TEST(WorldRandom, ProbablyAndGenerateRandom) {
    ManualWorld world;
    for (int i = 0; i < 200; ++i) {
        // The argument reads as a percentage: 0 and below never succeed and 100 always does. At
        // 30, 2000 tries should give about 600 hits, with 120 allowed either way.
        EXPECT_FALSE(world.probably(0));
        EXPECT_FALSE(world.probably(-5));
        EXPECT_TRUE(world.probably(100));
    }
    EXPECT_NE(world.generateRandom(), world.generateRandom());
    int hits = 0;
    for (int i = 0; i < 2000; ++i) hits += world.probably(30);
    EXPECT_NEAR(hits, 600, 120);
}

TEST(WorldTime, SkyColourAndPlayerLight) {
    ManualWorld world;
    world.setTimeOfDay(0);
    glm::vec3 night = world.getSkyColor();
    EXPECT_NEAR(night.r, 0.07f, 1e-6);
    EXPECT_NEAR(night.g, 0.01f, 1e-6);
    EXPECT_NEAR(night.b, 0.0f, 1e-6);
    world.setTimeOfDay(21600);
    glm::vec3 noon = world.getSkyColor();
    EXPECT_NEAR(noon.r, 0.4294f, 1e-3);
    EXPECT_NEAR(noon.g, 0.5627f, 1e-3);
    EXPECT_NEAR(noon.b, 0.8039f, 1e-3);
    // 21600 × 6.283 / 86400 is about 1.571, a quarter of the full turn.
    EXPECT_FLOAT_EQ(world.getSolarAngle(), 21600 * 6.283f / 86400);

    Player player(world, "main:player", 1, "p");
    player.position = {0, 0, 10};
    // At time 0 the player receives no light.
    EXPECT_EQ(world.getPlayerLightIntensity(player), 0.0f);
    world.setTimeOfDay(64800);
    EXPECT_NEAR(world.getPlayerLightIntensity(player), 0.3f, 1e-3);
    player.position.z = -18;  // 2 below the depth where the ground light starts
    EXPECT_NEAR(world.getPlayerLightIntensity(player), 0.3f * 0.75f, 1e-6);
    player.position.z = -16.5;
    EXPECT_EQ(world.getPlayerLightIntensity(player), 0.0f);
}

TEST(WorldJobs, BusyUntilTheJobReturns) {
    ManualWorld world;
    std::atomic<bool> started{false}, release{false};
    // The job waits on `release`, so `isBusy` is checked both while the job is merely queued and
    // while it runs.
    world.runAsync([&] {
        started = true;
        started.notify_all();
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }, 0.5f, PriorityClass::Fifo);
    EXPECT_TRUE(world.isBusy());
    // Blocks until `started` is no longer false.
    started.wait(false);  // running now, not only queued
    EXPECT_TRUE(world.isBusy());
    release = true;
    test::waitIdle(world);
    EXPECT_FALSE(world.isBusy());
}

TEST(WorldCommands, UnknownCommandsAreAnsweredAndLogged) {
    ManualWorld world;
    Player player(world, "main:player", 1, "p");
    testing::internal::CaptureStdout();
    world.onCommand(player, {"foo", "bar"});
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(player.chatLines.size(), 1u);
    EXPECT_EQ(player.chatLines[0].text, "Unknown command 'foo'");
    EXPECT_EQ(player.chatLines[0].color, Player::errorChatColor);
    // The chat line quotes with a plain apostrophe but the log line opens with a backtick; the
    // arguments after the command name are not logged.
    EXPECT_NE(out.find("Unknown command `foo'"), std::string::npos);
    EXPECT_EQ(out.find("bar"), std::string::npos);
}

TEST(WorldPlayers, KeepTheChunkBoxAroundThePlayer) {
    ManualWorld world;
    // View distance 2 gives a box of 4 chunks per axis, 64 in all. The player at (-0.5, 20, 300)
    // stands in chunk (-16, 16, 288), so x spans -48, -32, -16 and 0.
    settings.viewDistance = 2;
    Player player(world, "main:player", 1, "p");
    player.position = {-0.5, 20, 300};
    world.onPlayerUpdateBegins(player);
    // x: chunks -48..0 (the player's chunk is -16), y: -16..32, z: 256..304;
    // the player's own chunk first, a far corner last.
    auto loads = world.loadOrigins();
    EXPECT_EQ(loads.size(), 4u * 4u * 4u);
    EXPECT_EQ(std::set<std::string>(loads.begin(), loads.end()).size(), loads.size());
    for (const std::string& origin : loads) {
        int x = 0, y = 0, z = 0;
        ASSERT_EQ(std::sscanf(origin.c_str(), "%d %d %d", &x, &y, &z), 3);
        EXPECT_TRUE(x >= -48 && x <= 0 && y >= -16 && y <= 32 && z >= 256 && z <= 304) << origin;
    }
    EXPECT_EQ(loads.front(), "-16 16 288");
    EXPECT_EQ(loads.back(), "-48 -16 256");

    ManualWorld none;
    settings.viewDistance = 0;
    none.onPlayerUpdateBegins(player);
    // A view distance of 0 loads nothing.
    EXPECT_TRUE(none.loads().empty());
}

// A player bobbing across a chunk border (a jump, a step back) keeps its box;
// one that goes more than the slack into the next chunk moves it by a slab.
// While the box lags, it still reaches one chunk beyond the player's own.
TEST(WorldPlayers, TheBoxFollowsOnlyBeyondTheSlack) {
    ManualWorld world;
    settings.viewDistance = 2;
    Player player(world, "main:player", 1, "p");
    // z 300 lies in the chunk starting at 288, since floor(300 / 16) × 16 = 288.
    player.position = {8, 8, 300};  // chunk (0, 0, 288)
    world.onPlayerUpdateBegins(player);
    ASSERT_EQ(world.loads().size(), 64u);
    EXPECT_EQ(player.surroundingsHeldAt, glm::ivec3(0, 0, 288));
    world.cacheChunks();

    // Every one of these positions stays within the slack of chunk 288, so the held box does not
    // move while the player's own chunk changes.
    for (double z : {304.5, 303.0, 304.0 + World::boxSlack - 0.5, 300.0, 288.0 - World::boxSlack + 0.5}) {
        player.position.z = z;
        player.surroundingsHeldAt.reset();
        world.onPlayerUpdateBegins(player);
        world.cacheChunks();
        // Above its chunk the lagging box of a view distance of 2 gains the
        // layer beyond the player's chunk (made once); below it reaches far
        // enough as it is.
        EXPECT_EQ(world.loads().size(), 64u + 16u) << z;
        EXPECT_EQ(player.heldBoxChunk, glm::ivec3(0, 0, 288)) << z;
        // For example, z 304.5 gives 304 and z 300.0 gives 288.
        const int here = int(std::floor(z / 16)) * 16;
        EXPECT_EQ(player.surroundingsHeldAt, glm::ivec3(0, 0, here)) << z;
        // The chunks below, at and above the player's own chunk must all exist.
        for (int k = -1; k <= 1; ++k) EXPECT_NE(world.getChunk(0, 0, here + 16 * k, false, false), nullptr) << z;
    }
    player.position.z = 304.0 + World::boxSlack + 0.5;
    world.onPlayerUpdateBegins(player);
    world.cacheChunks();
    // The count stays at 80: the layer the moved box needs was already made while the box lagged.
    EXPECT_EQ(world.loads().size(), 64u + 16u);
    EXPECT_EQ(player.heldBoxChunk, glm::ivec3(0, 0, 304));
    EXPECT_EQ(player.surroundingsHeldAt, glm::ivec3(0, 0, 304));
    // The slab left behind is released: the lowest layer goes idle.
    EXPECT_EQ(world.getChunk(0, 0, 256, false, false), nullptr);
    EXPECT_NE(world.getChunk(0, 0, 272, false, false), nullptr);
}

TEST(WorldEntities, MessagesReachOnlyKnownEntities) {
    ManualWorld world;
    auto player = std::make_shared<Player>(world, "main:player", 7, "p");
    world.entities[7] = player;
    Bytes select = serialize(uint32_t(1), uint32_t(4));
    // Message type 1 with value 4 sets the selected slot of entity 7. Id 8 belongs to no entity,
    // and afterwards the player is still visited exactly once.
    world.deliverEntityMessage(7, select.data(), select.size());
    EXPECT_EQ(player->selectedSlot, 4);
    world.deliverEntityMessage(8, select.data(), select.size());
    int count = 0;
    world.forEachEntity([&](std::shared_ptr<Entity> entity) { count += entity == player; });
    EXPECT_EQ(count, 1);
}

}  // namespace
