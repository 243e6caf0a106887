// A single player digs out a block that drops an item, walks away far enough
// for the item's chunks to be freed and comes back: the item lies where it
// fell, also after the world was closed and opened again, and after a crash
// once a save had written it.
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "Core/Format.h"
#include "Core/Settings.h"
#include "LocalWorldFixture.h"
#include "World/ItemEntity.h"
#include "World/Player.h"
#include "World/SavedItems.h"
#include "World/SinglePlayerWorld.h"

namespace {

// High above the terrain: generated as air.
constexpr int high = 1024;

class DroppedItemWalkAway : public ::testing::Test {
protected:
    void SetUp() override {
        test::testBlocks();
        settings.viewDistance = 2;
    }
    void TearDown() override {
        close();
        test::DroppingBlock::drops.clear();  // stacks must go before the item registry
    }
    void open() {
        world = std::make_shared<SinglePlayerWorld>((dir.path() / "world").string());
        world->idleChunkLimit = 0;
        player = world->getThePlayer();
        player->noclip = true;  // stays where it is put
    }
    void close() {
        if (!world) return;
        world->closing = true;
        world->close();
        test::waitIdle(*world);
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
    bool tickUntil(const std::function<bool()>& condition) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            world->update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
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
    std::shared_ptr<ItemEntity> theItem() {
        for (auto& [id, entity] : world->entities) {
            if (auto item = std::dynamic_pointer_cast<ItemEntity>(entity)) return item;
        }
        return nullptr;
    }
    // Goes far away and ticks until the item's chunk is freed, then a while more.
    void walkAway() {
        goTo(start + glm::ivec3(400, 0, 0));
        EXPECT_TRUE(tickUntil([&] { return world->getChunk(0, 16, high, false, true) == nullptr; }))
            << "the item's chunk was never freed";
        for (int tick = 0; tick < 300; ++tick) world->update();
    }
    // Comes back and lets the item's chunks be in use for a while.
    void comeBack() {
        goTo(start);
        for (int tick = 0; tick < 50; ++tick) world->update();
    }

    const glm::ivec3 start{8, 8, high + 8};
    test::TempDir dir;
    std::shared_ptr<SinglePlayerWorld> world;
    std::shared_ptr<Player> player;
};

TEST_F(DroppedItemWalkAway, TheItemLiesWhereItFellOnTheWayBackAlsoAfterARestartAndACrash) {
    open();
    goTo(start);
    // A block on stone, 16 cells from the player: dug out, its drop falls
    // onto the stone and rests there.
    ASSERT_TRUE(world->setBlockAt(8, 24, high + 2, "test:stone", 0, false));
    ASSERT_TRUE(world->setBlockAt(8, 24, high + 6, "main:testDropper", 0, false));
    test::DroppingBlock::drops = {test::coal(3)};
    world->breakBlock(8, 24, high + 6);
    std::shared_ptr<ItemEntity> item = theItem();
    ASSERT_TRUE(item);
    ASSERT_TRUE(tickUntil([&] { return item->position.z < high + 3.7 && item->velocity == glm::vec3(0.0f); }));
    const glm::dvec3 fell = item->position;
    ASSERT_GT(fell.z, high + 3.0);

    walkAway();
    EXPECT_EQ(item->position, fell) << "moved while its chunks were away";
    EXPECT_EQ(theItem(), item);
    comeBack();
    EXPECT_EQ(item->position, fell);
    EXPECT_EQ(item->stack, test::coal(3));
    item.reset();

    // Closed while far away, opened, and back.
    walkAway();
    close();
    open();
    comeBack();
    item = theItem();
    ASSERT_TRUE(item) << "not back after the restart";
    EXPECT_EQ(item->position, fell);
    EXPECT_EQ(item->stack, test::coal(3));
    item.reset();

    // Killed once a save has written the item: it comes back from that save.
    walkAway();
    ASSERT_TRUE(tickUntil([&] {
        return !world->planner.holds(savedItems::fileName) && world->dataManager.exists(savedItems::fileName);
    }));
    crash();
    open();
    comeBack();
    item = theItem();
    ASSERT_TRUE(item) << "not back after the crash";
    EXPECT_EQ(item->position, fell);
    EXPECT_EQ(item->stack, test::coal(3));
}

}  // namespace
