// A single player digs out a block that drops an item, walks away far enough
// for the item's chunks to be freed and comes back: the item lies where it
// fell, also after the world was closed and opened again, and after a crash
// once a save had written it.
#include <gtest/gtest.h>

#include "LocalWorldFixture.h"
#include "SinglePlayerWalk.h"
#include "World/ItemEntity.h"
#include "World/SavedItems.h"

namespace {

constexpr int high = test::highAbove;

class DroppedItemWalkAway : public test::SinglePlayerWalk {
protected:
    void open() { openStill(); }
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
