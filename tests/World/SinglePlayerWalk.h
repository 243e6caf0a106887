// A single-player world in a temporary folder whose player is moved by /tp
// and waited for: a player walking away from a place and back, with the
// world closed, opened again or killed on the way.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include <glm/vec3.hpp>
#include <gtest/gtest.h>

#include "Core/Format.h"
#include "Core/Settings.h"
#include "LocalWorldFixture.h"
#include "World/Player.h"
#include "World/SinglePlayerWorld.h"

namespace test {

// High above the terrain: generated as air.
constexpr int highAbove = 1024;

class SinglePlayerWalk : public ::testing::Test {
protected:
    void SetUp() override {
        test::testBlocks();
        settings.viewDistance = 2;
    }
    void TearDown() override {
        close();
        test::DroppingBlock::drops.clear();  // stacks must go before the item registry
    }
    void open(size_t idleChunkLimit) {
        world = std::make_shared<SinglePlayerWorld>((dir.path() / "world").string());
        world->idleChunkLimit = idleChunkLimit;
        player = world->getThePlayer();
    }
    // No idle chunk kept, and a player that stays where it is put.
    void openStill() {
        open(0);
        player->noclip = true;
    }
    void close() {
        if (!world) return;
        test::closeWorld(*world);
        player.reset();
        world.reset();
    }
    // Ends the world as a killed program would: nothing after the last
    // background save is written.
    void crash() {
        world->closing = true;
        test::waitIdle(*world);
        player.reset();
        world.reset();
    }
    // Ticks (for at most 20 s) until the condition holds.
    bool tickUntil(const std::function<bool()>& condition) { return test::tickUntil(*world, condition); }
    // Teleports the player and waits for the 27 chunks around it.
    void goTo(const glm::ivec3& cell) {
        player->processCommand(formatString("tp $+ $+ $+", cell.x, cell.y, cell.z));
        const glm::ivec3 origin = cell & ~15;
        ASSERT_TRUE(tickUntil([&] {
            for (int dx : {-16, 0, 16}) {
                for (int dy : {-16, 0, 16}) {
                    for (int dz : {-16, 0, 16}) {
                        if (!world->isChunkLoaded(origin.x + dx, origin.y + dy, origin.z + dz)) return false;
                    }
                }
            }
            return true;
        })) << "the chunks around " << cell.x << " " << cell.y << " " << cell.z << " did not load";
    }

    test::TempDir dir;
    std::shared_ptr<SinglePlayerWorld> world;
    std::shared_ptr<Player> player;
};

}  // namespace test
