// A player waits while a chunk around it is missing, so the box of chunks a
// world keeps around a player must always hold those 27, whatever the view
// distance and however the box lags behind a player crossing chunk borders.
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "Core/Settings.h"
#include "PlayerFixture.h"

namespace {

constexpr int floorCell = 44;  // every chunk's floor: its top is at z = 45
constexpr float east = 1.5707964f, north = 0.0f, west = 4.712389f, south = 3.1415927f;

class PlayerChunkBorders : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        test::playerTestContent();
        settings.viewDistance = GetParam();
        world = std::make_unique<test::PlayerWorld>((dir.path() / "world").string());
        const int stone = world->getBlockId("test:stone");
        world->fill = [stone](Chunk& chunk) {
            if (chunk.origin.z != (floorCell & ~15)) return;
            for (int x = 0; x < 16; ++x) {
                for (int y = 0; y < 16; ++y) chunk.at(x, y, floorCell & 15) = stone;
            }
        };
        world->keep = {0, 0, 0, 0, 0, 0};  // only the player keeps chunks
        player = std::make_shared<Player>(*world, "main:player", world->allocEntityId(), "alice");
        world->entities[player->id] = player;
        player->position = {8.5, 8.5, test::standingEye(45)};
    }
    void TearDown() override {
        world->entities.clear();
        player.reset();
        world->close();
        test::waitIdle(*world);
        world.reset();
    }

    // Ticks with the flags and heading until `done`; the player's update must
    // run to its end in every tick (no wait for chunks), and a player pushed
    // by its flags must not stand still for more than a turn's few ticks.
    void go(const char* what, uint32_t flags, float yaw, const std::function<bool()>& done) {
        SCOPED_TRACE(what);
        player->controlFlags = flags;
        player->yaw = yaw;
        int still = 0;
        for (int tick = 0; !done(); ++tick) {
            ASSERT_LT(tick, 2000) << "never arrived; at " << player->position.x << " " << player->position.y << " "
                                  << player->position.z;
            const glm::dvec3 before = player->position;
            const int over = world->updatesOver;
            world->runTicks();
            ASSERT_EQ(world->updatesOver, over + 1)
                << "the player waited at " << player->position.x << " " << player->position.y << " "
                << player->position.z;
            still = player->position == before ? still + 1 : 0;
            if (flags != 0) {
                ASSERT_LT(still, 5) << "tick " << tick;
            }
        }
    }

    test::TempDir dir;
    std::unique_ptr<test::PlayerWorld> world;
    std::shared_ptr<Player> player;
};

TEST_P(PlayerChunkBorders, APlayerWalkingFallingAndJumpingAcrossChunkBordersKeepsMoving) {
    // The first chunks arrive within the first ticks.
    for (int tick = 0; tick < 200 && world->updatesOver == 0; ++tick) world->runTicks();
    ASSERT_GT(world->updatesOver, 0) << "the player never started";
    const uint32_t forward = ControlFlag::Forward, jump = ControlFlag::Jump;
    const glm::dvec3& at = player->position;
    auto landed = [&] { return at.z < 48 && player->velocity.z == 0.0f; };
    // Each leg goes more than the box's slack past a border.
    ASSERT_NO_FATAL_FAILURE(go("east, across x = 16", forward, east, [&] { return at.x > 24; }));
    ASSERT_NO_FATAL_FAILURE(go("west, across x = 16 and 0", forward, west, [&] { return at.x < -8; }));
    ASSERT_NO_FATAL_FAILURE(go("north, across y = 16", forward, north, [&] { return at.y > 24; }));
    ASSERT_NO_FATAL_FAILURE(go("south, across y = 16 and 0", forward, south, [&] { return at.y < -8; }));
    // The floor's top is at 45: a jump lifts the eye from 47.26 across the
    // border at 48 and it falls back.
    ASSERT_NO_FATAL_FAILURE(go("jumping up across z = 48", jump, north, [&] { return at.z > 48.5; }));
    ASSERT_NO_FATAL_FAILURE(go("falling back across z = 48", 0, north, landed));
    ASSERT_NO_FATAL_FAILURE(
        go("jumping while walking east across x = 0", forward | jump, east, [&] { return at.x > 8; }));
    // From high above, across the borders at 80, 64 and 48 down to the floor.
    player->position.z = 90.5;
    ASSERT_NO_FATAL_FAILURE(go("falling from z = 90", 0, north, landed));
    EXPECT_NEAR(at.z, test::standingEye(45), 0.05);
}

INSTANTIATE_TEST_SUITE_P(ViewDistances, PlayerChunkBorders, ::testing::Values(1, 2, 3, 8),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "viewDistance" + std::to_string(info.param);
                         });

}  // namespace
