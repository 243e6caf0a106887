// The player against the game's own blocks: the bare hand digs sand but not
// stone, and players swim in the fluid blocks.
#include <gtest/gtest.h>

#include "BlockTestSupport.h"
#include "Core/Settings.h"
#include "World/Fluid.h"
#include "World/SwimPhysics.h"

namespace {

class PlayerOnGameBlocks : public ::testing::Test {
protected:
    void SetUp() override {
        settings.viewDistance = 2;  // the 27 chunks the player waits for, and a few more
        player = std::make_shared<Player>(*game, "main:player", game->allocEntityId(), "tester");
        game->entities[player->id] = player;
        for (int x = 0; x < 16; ++x) {
            for (int y = 0; y < 16; ++y) game->put(x, y, -1, "main:stone");
        }
        player->position = {8.5, 8.5, 2.26};  // 0.01 above the floor
    }
    void TearDown() override {
        game->entities.clear();
        player.reset();
    }

    test::GameWorld game;
    std::shared_ptr<Player> player;
};

TEST_F(PlayerOnGameBlocks, TheHandDigsSandOnTheThirtyFirstTickAndNeverStone) {
    player->pitch = 1.5707964f;  // straight down at (8, 8, -1)
    player->controlFlags = ControlFlag::Dig;
    struct Case {
        const char* block;
        int breaksOnTick;  // 0: never starts
    };
    const Case cases[] = {{"main:sand", 31}, {"main:clay", 31}, {"main:stone", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        game->put(8, 8, -1, c.block);
        int broke = 0;
        for (int tick = 1; tick <= 100 && broke == 0; ++tick) {
            player->updateDiggingState(*game);
            if (c.breaksOnTick == 0) {
                EXPECT_EQ(player->digState.digging, 0u);
            }
            if (game->nameAt(8, 8, -1) == "main:air") broke = tick;
        }
        EXPECT_EQ(broke, c.breaksOnTick);
    }
    EXPECT_EQ(game.takeDrops(), (std::vector<std::string>{"main:sand 1", "main:clay 1"}));
}

TEST_F(PlayerOnGameBlocks, PlayersSwimInFluidsDampedByTheirViscosity) {
    struct Case {
        const char* block;
        float viscosity;
    };
    const Case cases[] = {{"main:waterBlock", 0.1f}, {"main:oilBlock", 0.4f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        for (int x = 0; x < 16; ++x) {
            for (int y = 0; y < 16; ++y) {
                for (int z = 0; z < 4; ++z) game->put(x, y, z, c.block, 255);
            }
        }
        ASSERT_EQ(fluidRegistry.getFluidByName(c.viscosity == 0.1f ? "main:water" : "main:oil")->viscosity,
                  c.viscosity);
        // A kick up on jump, set rather than added; sprint and crouch do nothing.
        player->position = {8.5, 8.5, 2.5};
        player->velocity = {0, 0, -0.5f};
        player->yaw = 0;
        player->pitch = 0;
        player->controlFlags = ControlFlag::Jump | ControlFlag::Sprint | ControlFlag::Crouch;
        player->update();
        const float mu = c.viscosity;
        const float vz = 0.2f - mu * 0.2f - 0.005f;
        EXPECT_EQ(player->velocity, glm::vec3(0, 0, vz));
        EXPECT_EQ(player->position.z, 2.5 + double(vz));  // fluids never block

        // Swimming forward pushes along the view, 0.03 a tick before damping.
        player->position = {8.5, 8.5, 2.5};
        player->velocity = glm::vec3(0.0f);
        player->controlFlags = ControlFlag::Forward;
        player->update();
        EXPECT_FLOAT_EQ(player->velocity.y, 0.03f - mu * 0.03f);
        EXPECT_FLOAT_EQ(player->velocity.z, -0.005f);
    }
}

TEST_F(PlayerOnGameBlocks, AFluidWithoutViscosityKeepsTheHorizontalVelocity) {
    Fluid* petrol = fluidRegistry.getFluidByName("main:petrol");
    ASSERT_NE(petrol, nullptr);
    ASSERT_EQ(petrol->viscosity, 0.0f);
    SwimPhysics swim(*petrol);
    player->velocity = {0.3f, -0.2f, 0};
    swim.update(*player);
    EXPECT_EQ(player->velocity, glm::vec3(0.3f, -0.2f, -0.005f));
}

}  // namespace
