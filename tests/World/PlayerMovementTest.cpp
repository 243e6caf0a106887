// The player's tick: heading wrap, walking, sprinting, crouching, jumping,
// collision against block boxes with the fallbacks, noclip, the chunk wait,
// and motion values no peer may use to stall or crash the tick.
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <gtest/gtest.h>

#include "PlayerFixture.h"

namespace {

class PlayerMovement : public test::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        floor(63, "test:stone");  // its top is at z = 64; the player stands 0.01 above
    }
    double feet() const { return player->position.z - 2.25; }
};

constexpr float nanF = std::numeric_limits<float>::quiet_NaN();
constexpr float infF = std::numeric_limits<float>::infinity();

TEST_F(PlayerMovement, TheHeadingWrapsIntoOneTurnOf6283) {
    player->noclip = true;  // no flags: the player stays where it is
    struct Case {
        float yaw;
        float expected;  // NaN: anything in [0, 6.283)
    };
    const Case cases[] = {
        {0.0f, 0.0f},       {3.0f, 3.0f},        {-0.1f, -0.1f + 6.283f}, {6.283f, 0.0f},
        {-6.283f, 0.0f},    {6.3f, 6.3f - 6.283f}, {1e30f, nanF},         {-1e30f, nanF},
        {3.4e38f, nanF},    {nanF, 0.0f},        {infF, 0.0f},           {-infF, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yaw);
        player->yaw = c.yaw;
        player->update();
        if (std::isnan(c.expected)) {
            EXPECT_GE(player->yaw, 0.0f);
            EXPECT_LT(player->yaw, 6.283f);
        } else {
            EXPECT_EQ(player->yaw, c.expected);
        }
    }
    EXPECT_FLOAT_EQ(-0.1f + 6.283f, 6.183f);
}

TEST_F(PlayerMovement, WalkingSprintingAndCrouchingPushAlongTheHeading) {
    struct Case {
        uint32_t flags;
        float yaw;
        glm::vec2 push;  // the acceleration added before damping
    };
    const Case cases[] = {
        {0, 0, {0, 0}},
        {ControlFlag::Forward, 0, {0, 0.06f}},
        {ControlFlag::Forward | ControlFlag::Sprint, 0, {0, 0.09f}},
        {ControlFlag::Forward | ControlFlag::Crouch, 0, {0, 0.03f}},
        {ControlFlag::Forward | ControlFlag::Crouch | ControlFlag::Sprint, 0, {0, 0.045f}},
        {ControlFlag::Back, 0, {0, -0.06f}},
        {ControlFlag::Forward | ControlFlag::Back, 0, {0, 0}},
        {ControlFlag::Forward, 1.57075f, {0.06f, 0}},
        {ControlFlag::Right, 0, {0.06f, 0}},
        {ControlFlag::Left, 0, {-0.06f, 0}},
        {ControlFlag::Forward | ControlFlag::Right, 0, {0.06f * std::sqrt(0.5f), 0.06f * std::sqrt(0.5f)}},
    };
    player->position.z += 5;  // in the air: no jump, no floor
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        player->velocity = glm::vec3(0.0f);
        player->controlFlags = c.flags;
        player->yaw = c.yaw;
        AirMovementPhysics::instance.update(*player);
        EXPECT_NEAR(player->velocity.x, c.push.x - 0.3f * c.push.x, 1e-5);
        EXPECT_NEAR(player->velocity.y, c.push.y - 0.3f * c.push.y, 1e-5);
        EXPECT_EQ(player->velocity.z, -0.01f);
    }
    // Damping and gravity on their own, exactly.
    player->controlFlags = 0;
    player->velocity = {1.0f, -0.5f, 0.5f};
    AirMovementPhysics::instance.update(*player);
    EXPECT_EQ(player->velocity, glm::vec3(0.7f, -0.35f, 0.5f - 0.01f * 0.5f - 0.01f));
}

TEST_F(PlayerMovement, AJumpFromTheGroundStartsAt02) {
    const double before = player->position.z;
    player->controlFlags = ControlFlag::Jump;
    player->update();
    const float expected = 0.2f - 0.01f * 0.2f - 0.01f;
    EXPECT_EQ(player->velocity.z, expected);
    EXPECT_FLOAT_EQ(player->velocity.z, 0.188f);
    EXPECT_EQ(player->position.z, before + double(expected));  // the full move up

    // Rising or in the air, jumping does nothing.
    player->update();
    EXPECT_EQ(player->velocity.z, expected - 0.01f * expected - 0.01f);
    player->position.z += 3;
    player->velocity.z = 0;
    player->onJump();
    EXPECT_EQ(player->velocity.z, 0.0f);
}

TEST_F(PlayerMovement, TheFreeSpaceTestReachesEveryCellTheBodyTouches) {
    put(8, 8, 64, "main:testSlab");    // top at 64.5
    put(9, 9, 65, "test:stone");       // beside the body at mid height, diagonally
    put(3, 3, 64, "main:testGhost");   // no boxes
    put(12, 12, 67, "test:stone");     // at head height
    struct Case {
        const char* what;
        glm::dvec3 eye;
        bool free;
    };
    const Case cases[] = {
        {"0.01 above the floor", {5.5, 5.5, 66.26}, true},
        // The lowest probes lie in the cell above a whole floor, so standing
        // exactly on it is free; on the slab they lie in its own cell.
        {"feet exactly on the floor", {5.5, 5.5, 66.25}, true},
        {"feet exactly on the slab (touching)", {8.5, 8.5, 66.75}, false},
        {"feet in the floor", {5.5, 5.5, 66.2}, false},
        {"on the slab, 0.01 above", {8.5, 8.5, 66.76}, true},
        {"feet inside the slab", {8.5, 8.5, 66.7}, false},
        {"0.1 short of the diagonal block", {8.5, 8.5, 67.0}, true},
        {"overlapping the diagonal block's corner", {8.7, 8.7, 67.0}, false},
        {"inside the ghost", {3.5, 3.5, 66.26}, true},
        {"head in the block above", {12.5, 12.5, 66.8}, false},
        {"head 0.01 below it", {12.5, 12.5, 66.74}, true},
        {"touching it sideways (max x = 12)", {11.6, 12.5, 68}, false},
        {"beyond the world", {1e300, 0, 0}, false},
        {"NaN", {std::nan(""), 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(player->canGoTo(c.eye), c.free);
    }
    // The box in single precision, widened.
    BoundingBox<double> box = Player::getBoundingBox({8.5f, 8.5f, 66.26f});
    EXPECT_EQ(box.minX, double(8.5f - 0.4f));
    EXPECT_EQ(box.maxZ, double(66.26f + 0.25f));
    EXPECT_EQ(box.minZ, double(66.26f - 2.25f));

    // Blocks the player would collide with, by their boxes.
    // Air answers with the unit box a block placed there would have.
    player->position = {8.6, 8.6, 66.75};
    EXPECT_TRUE(player->wouldCollideWith(8, 8, 64));    // the slab it stands on: touching counts
    EXPECT_TRUE(player->wouldCollideWith(8, 8, 66));    // air around the head
    EXPECT_FALSE(player->wouldCollideWith(8, 8, 63));   // the floor under the slab
    EXPECT_TRUE(player->wouldCollideWith(9, 9, 65));    // max x and y are exactly 9
    EXPECT_FALSE(player->wouldCollideWith(10, 8, 65));
    player->position = {3.5, 3.5, 66.26};
    EXPECT_FALSE(player->wouldCollideWith(3, 3, 64));   // the ghost has no boxes
    player->position = {8.5, 8.5, 66.76};
    EXPECT_FALSE(player->wouldCollideWith(8, 8, 64));   // 0.01 above the slab
}

TEST_F(PlayerMovement, AFallingPlayerTakesTheFullMove) {
    player->position.z += 10;
    const double before = player->position.z;
    player->update();
    EXPECT_EQ(player->velocity.z, -0.01f);
    EXPECT_EQ(player->position.z, before - double(0.01f));
}

TEST_F(PlayerMovement, WalkingIntoAHalfBlockStepsUpByExactlyAHalf) {
    put(8, 9, 64, "main:testSlab");
    const glm::dvec3 before = player->position;
    player->velocity = {0, 0.2f, 0};
    player->update();
    const glm::vec3 v(0, 0.2f - 0.3f * 0.2f, -0.01f);
    EXPECT_EQ(player->velocity, v);  // the step-up keeps the velocity
    EXPECT_EQ(player->position, glm::dvec3(before.x, before.y + double(v.y), before.z + 0.5));
}

TEST_F(PlayerMovement, AWallStopsTheMoveAlongItsAxisOnly) {
    put(8, 9, 64, "test:stone");
    put(8, 9, 65, "test:stone");
    player->velocity = {0.05f, 0.2f, 0};
    player->update();
    EXPECT_EQ(player->velocity.y, 0.0f);
    EXPECT_LT(player->position.y + 0.4, 9.0);
    EXPECT_GT(player->position.x, 8.5);  // slides along the wall
    EXPECT_GT(feet(), 64.0);
}

TEST_F(PlayerMovement, OnFlatGroundAWalkerAdvancesByAxisStepsAndNeverSinks) {
    player->controlFlags = ControlFlag::Forward;
    double lastY = player->position.y;
    for (int tick = 0; tick < 40; ++tick) {
        player->update();
        EXPECT_GT(feet(), 64.0);
        EXPECT_LT(feet(), 64.04);
        EXPECT_GT(player->position.y, lastY);
        lastY = player->position.y;
    }
    EXPECT_EQ(player->position.x, 8.5);
    EXPECT_EQ(player->velocity.z, 0.0f);  // the vertical steps are taken back
    EXPECT_GT(player->position.y, 8.5 + 3.0);
}

TEST_F(PlayerMovement, ARestingPlayerLetsGravityBuildUpUntilAnAxisStepStopsIt) {
    player->position.z = 64.001 + 2.25;
    const double resting = player->position.z;
    player->update();
    EXPECT_EQ(player->position.z, resting);  // 0.01 is too short to step
    EXPECT_EQ(player->velocity.z, -0.01f);
    for (int tick = 0; tick < 3; ++tick) player->update();
    EXPECT_EQ(player->position.z, resting);
    EXPECT_EQ(player->velocity.z, 0.0f);
}

TEST_F(PlayerMovement, ACrouchingPlayerKeepsItsSupport) {
    // The floor ends at x = 9; crouching, the body may overhang by 0.4 at most.
    for (int y = 0; y < 16; ++y) {
        for (int x = 9; x < 16; ++x) put(x, y, 63, "main:air");
    }
    player->yaw = 1.57075f;  // facing +x
    player->controlFlags = ControlFlag::Forward | ControlFlag::Crouch;
    for (int tick = 0; tick < 60; ++tick) player->update();
    EXPECT_GT(player->position.x, 9.3);
    EXPECT_LE(player->position.x - 0.4, 9.0);
    EXPECT_GT(feet(), 64.0);

    player->controlFlags = ControlFlag::Forward;
    for (int tick = 0; tick < 60; ++tick) player->update();
    EXPECT_LT(feet(), 63.0);  // off the edge

    // Crouching in open air: every step is taken back, so no fall.
    player->position = {12.5, 8.5, 70};
    player->velocity = glm::vec3(0.0f);
    player->controlFlags = ControlFlag::Crouch;
    for (int tick = 0; tick < 10; ++tick) player->update();
    EXPECT_EQ(player->position, glm::dvec3(12.5, 8.5, 70));
}

TEST_F(PlayerMovement, NoclipFliesThroughBlocksAndKeepsTheVelocity) {
    for (int y = 9; y < 13; ++y) {
        put(8, y, 64, "test:stone");
        put(8, y, 65, "test:stone");
        put(8, y, 66, "test:stone");
    }
    player->velocity = {0.1f, 0, 0};
    player->noclip = true;
    player->controlFlags = ControlFlag::Forward | ControlFlag::Jump;
    const glm::dvec3 start = player->position;
    for (int tick = 0; tick < 10; ++tick) player->update();
    EXPECT_NEAR(player->position.y, start.y + 3.5, 1e-5);
    EXPECT_NEAR(player->position.x, start.x, 1e-6);
    EXPECT_NEAR(player->position.z, start.z + 3.5, 1e-5);
    EXPECT_EQ(player->velocity, glm::vec3(0.1f, 0, 0));

    player->controlFlags = ControlFlag::Crouch;
    for (int tick = 0; tick < 10; ++tick) player->update();
    EXPECT_NEAR(player->position.z, start.z, 1e-5);  // back down, inside stone now

    player->noclip = false;
    player->position = {8.5, 5.5, 70};
    player->controlFlags = 0;
    player->update();
    EXPECT_EQ(player->velocity.x, 0.1f - 0.3f * 0.1f);  // physics resumes with the old velocity
}

TEST_F(PlayerMovement, APlayerWaitsForTheChunksAroundIt) {
    world->deferLoads = true;
    player->position = {200.5, 8.5, 70};
    player->velocity = {0, 0, -0.5f};
    player->update();
    EXPECT_EQ(player->position, glm::dvec3(200.5, 8.5, 70));
    EXPECT_EQ(world->updatesOver, 0);
    world->completeDeferredLoads();
    player->update();
    EXPECT_LT(player->position.z, 70.0);
    EXPECT_EQ(world->updatesOver, 1);

    // Surroundings found loaded once count only for that chunk: a player
    // that reaches another waits for the chunks around it again (made with
    // the next tick's allowance of new chunks).
    world->cacheChunks();
    world->deferLoads = true;
    player->position = {200.5 + 16 * 9, 8.5, 70};
    player->velocity = {0, 0, -0.5f};
    player->update();
    EXPECT_EQ(player->position, glm::dvec3(200.5 + 16 * 9, 8.5, 70));
    EXPECT_EQ(world->updatesOver, 1);
    world->completeDeferredLoads();
    player->update();
    EXPECT_LT(player->position.z, 70.0);
    EXPECT_EQ(world->updatesOver, 2);
}

TEST_F(PlayerMovement, AbsurdMotionNeitherStallsNorBreaksTheTick) {
    struct Case {
        const char* what;
        glm::dvec3 position;
        glm::vec3 velocity;
        float yaw, pitch;
    };
    const glm::dvec3 here = player->position;
    const Case cases[] = {
        {"NaN velocity", here, {nanF, 0, 0}, 0, 0},
        {"infinite velocity", here, {0, -infF, 0}, 0, 0},
        {"huge velocity", here, {1e30f, 1e30f, 1e30f}, 0, 0},
        {"huge downward velocity", here, {0, 0, -3e38f}, 0, 0},
        {"fast but finite", here, {1000, 0, -1000}, 0, 0},
        {"huge heading", here, {0.1f, 0, 0}, 3e38f, 0},
        {"NaN pitch", here, {0, 0, 0}, 0, nanF},
        {"far beyond the world", {1e300, -1e300, 1e300}, {0.1f, 0, 0}, 0, 0},
        {"just inside the world's range", {2147483000.5, 0.5, 70}, {1, 1, 1}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player->position = c.position;
        player->velocity = c.velocity;
        player->yaw = c.yaw;
        player->pitch = c.pitch;
        player->controlFlags = ControlFlag::Forward | ControlFlag::Dig;
        for (int tick = 0; tick < 3; ++tick) world->update();
        for (int axis = 0; axis < 3; ++axis) EXPECT_TRUE(std::isfinite(player->velocity[axis]));
        EXPECT_TRUE(std::isfinite(player->yaw));
        EXPECT_TRUE(std::isfinite(player->pitch));
        EXPECT_GE(player->yaw, 0.0f);
        EXPECT_LT(player->yaw, 6.283f);
        EXPECT_EQ(player->getSideFacing2D() & ~3, 0);
    }
}

TEST_F(PlayerMovement, FacingSidesCameraAndEye) {
    struct Case {
        float yaw;
        int side;
    };
    const Case cases[] = {
        {0.0f, 2},  {0.78f, 2}, {0.79f, 0}, {1.5708f, 0}, {3.1416f, 3}, {4.7124f, 1},
        {6.2f, 2},  {-0.1f, 2}, {-1.0f, 1}, {1e30f, 2},   {-1e30f, 2},  {nanF, 2},
    };
    for (const Case& c : cases) {
        player->yaw = c.yaw;
        EXPECT_EQ(player->getSideFacing2D(), c.side) << "yaw " << c.yaw;
    }

    player->yaw = 0;
    player->pitch = 0;
    EXPECT_EQ(player->getForwardVector(), glm::vec3(0, 1, -0.0f));
    EXPECT_EQ(player->getRightVector(), glm::vec3(1, -0.0f, 0));
    EXPECT_EQ(player->getUpVector(), glm::vec3(0, 0, 1));
    player->yaw = 0.5f;
    player->pitch = 0.3f;  // looking down
    EXPECT_LT(player->getForwardVector().z, 0.0f);
    EXPECT_NEAR(glm::length(player->getForwardVector()), 1.0f, 1e-6);

    // The view turns the forward direction into −z and right into +x; its
    // inverse's last column is the eye offset.
    player->controlFlags = ControlFlag::Crouch;
    glm::mat4 view = player->getCameraTransform();
    glm::vec4 forward = view * glm::vec4(player->getForwardVector(), 0);
    glm::vec4 right = view * glm::vec4(player->getRightVector(), 0);
    glm::vec4 up = view * glm::vec4(player->getUpVector(), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(forward[i], i == 2 ? -1 : 0, 1e-6);
        EXPECT_NEAR(right[i], i == 0 ? 1 : 0, 1e-6);
        EXPECT_NEAR(up[i], i == 1 ? 1 : 0, 1e-6);
    }
    glm::vec4 offset = glm::inverse(view)[3];
    EXPECT_NEAR(offset.z, -0.5f, 1e-6);
    EXPECT_EQ(player->getEyePos(), player->position - glm::dvec3(0, 0, 0.5));
    player->controlFlags = 0;
    EXPECT_NEAR(glm::inverse(player->getCameraTransform())[3].z, 0.0f, 1e-6);
    EXPECT_EQ(player->getEyePos(), player->position);
}

}  // namespace
