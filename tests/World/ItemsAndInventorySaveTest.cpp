// An item that moves between the ground and a player's inventory is saved in
// exactly one of them: a save holds the dropped items and every inventory as
// they were at one moment, also while the player's surroundings are still
// loading (so the player moves no more and its update ends early).
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "Core/Format.h"
#include "SinglePlayerWalk.h"
#include "StandInItems.h"
#include "World/ItemEntity.h"
#include "World/LocalWorld.h"

namespace {

constexpr int high = test::highAbove;

class ItemsAndInventorySave : public test::SinglePlayerWalk {
protected:
    void open() { openStill(); }
    // Coal on the ground (item entities) and in the player's inventory.
    int coalOnTheGround() {
        int count = 0;
        for (auto& [id, entity] : world->entities) {
            auto item = std::dynamic_pointer_cast<ItemEntity>(entity);
            if (item && item->stack.getItem() == test::coal(1).getItem()) count += item->stack.getCount();
        }
        return count;
    }
    int coalCarried() {
        int count = 0;
        for (int slot = 0; slot < player->getNumSlots(); ++slot) {
            const ItemStack stack = player->getStackInSlot(slot);
            if (stack.getItem() == test::coal(1).getItem()) count += stack.getCount();
        }
        return count;
    }
    // A chunk beside `cell` whose grid file cannot be read: the player's
    // surroundings there never finish loading.
    void makeUnreadableBeside(const glm::ivec3& cell) {
        const glm::ivec3 origin = (cell & ~15) + glm::ivec3(16, 0, 0);
        std::filesystem::create_directories(dir.path() / "world" /
                                            LocalWorld::chunkDirectory(origin.x, origin.y, origin.z) / "grid.dat");
    }
    // Goes to `cell`, where the chunk beside cannot be read, and waits for
    // the chunk the player stands in.
    void goWhereTheSurroundingsStayLoading(const glm::ivec3& cell) {
        makeUnreadableBeside(cell);
        player->processCommand(formatString("tp $+ $+ $+", cell.x, cell.y, cell.z));
        ASSERT_TRUE(tickUntil([&] { return world->isChunkLoaded(cell.x, cell.y, cell.z); }));
        for (int tick = 0; tick < 20; ++tick) world->update();
        ASSERT_FALSE(world->isChunkLoaded(cell.x + 16, cell.y, cell.z)) << "the unreadable chunk loaded";
    }
    // Ticks until a save that starts from now on has finished, then ends the
    // world as a killed program would and opens it again.
    void saveCrashAndReopen() {
        ASSERT_TRUE(tickUntil([&] { return world->saving.load(); }));
        ASSERT_TRUE(tickUntil([&] { return !world->saving.load(); }));
        crash();
        open();
        world->update();  // the saved items come back at the first tick
    }

    const glm::ivec3 start{8, 8, high + 8};
    const glm::ivec3 away{8 + 512, 8, high + 8};
};

TEST_F(ItemsAndInventorySave, AnItemPickedUpIsSavedOnceWhateverTheSurroundingsDo) {
    open();
    goTo(start);
    goWhereTheSurroundingsStayLoading(away);
    // Settle the saves of the walk: the next save starts after the pick-up.
    ASSERT_TRUE(tickUntil([&] { return !world->saving.load(); }));
    world->dropStack(float(away.x), float(away.y), float(away.z), test::coal(3));
    ASSERT_TRUE(tickUntil([&] { return coalOnTheGround() == 0; }));
    ASSERT_EQ(coalCarried(), 3);

    saveCrashAndReopen();
    EXPECT_EQ(coalOnTheGround() + coalCarried(), 3)
        << coalOnTheGround() << " on the ground, " << coalCarried() << " carried";
}

TEST_F(ItemsAndInventorySave, AnItemDroppedFromAFullInventoryIsSavedOnce) {
    open();
    goTo(start);
    player->setStackInSlot(0, test::coal(3));
    // A save with the coal carried, written while the surroundings are loaded.
    ASSERT_TRUE(tickUntil([&] { return world->saving.load(); }));
    ASSERT_TRUE(tickUntil([&] { return !world->saving.load(); }));
    goWhereTheSurroundingsStayLoading(away);
    ASSERT_TRUE(tickUntil([&] { return !world->saving.load(); }));
    // The coal held in a window, the inventory filled meanwhile: closing the
    // window drops the coal where the player stands.
    player->cursorStack = player->getStackInSlot(0);
    for (int slot = 0; slot < player->getNumSlots(); ++slot) player->setStackInSlot(slot, test::iron(256));
    player->disconnectController();
    ASSERT_EQ(coalCarried(), 0);
    ASSERT_EQ(coalOnTheGround(), 3);

    saveCrashAndReopen();
    EXPECT_EQ(coalOnTheGround() + coalCarried(), 3)
        << coalOnTheGround() << " on the ground, " << coalCarried() << " carried";
}

// A stack held on the cursor of an open window is saved where closing the
// window would put it: into the inventory, and what does not fit onto the
// ground where the player stands. The live player keeps holding it, and a
// kill after the save loses nothing; a window closed after such a save
// drops the rest for real, and the next save holds it once.
TEST_F(ItemsAndInventorySave, AStackHeldInAWindowIsSavedWhereClosingWouldPutIt) {
    struct Case {
        const char* what;
        int coalInSlot;      // coal left in slot 0 (0: the inventory has room)
        bool fullInventory;  // every other slot full of iron
        bool closeAfterSave;
        int carriedAfter, onTheGroundAfter;
    };
    const Case cases[] = {
        {"room in the inventory", 0, false, false, 5, 0},
        {"a full inventory but for 2", 254, true, false, 256, 3},
        {"a full inventory, the window closed after the save", 254, true, true, 256, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        goTo(start);
        ASSERT_TRUE(tickUntil([&] { return !world->saving.load(); }));
        player->setStackInSlot(0, c.coalInSlot > 0 ? test::coal(c.coalInSlot) : ItemStack());
        for (int slot = 1; slot < player->getNumSlots(); ++slot) {
            player->setStackInSlot(slot, c.fullInventory ? test::iron(256) : ItemStack());
        }
        player->cursorStack = test::coal(5);
        ASSERT_TRUE(tickUntil([&] { return world->saving.load(); }));
        ASSERT_TRUE(tickUntil([&] { return !world->saving.load(); }));
        // The save changed nothing live.
        ASSERT_EQ(player->cursorStack.getCount(), 5);
        ASSERT_EQ(coalCarried(), c.coalInSlot);
        ASSERT_EQ(coalOnTheGround(), 0);
        if (c.closeAfterSave) {
            player->disconnectController();
            ASSERT_EQ(coalOnTheGround(), 3);
            ASSERT_TRUE(tickUntil([&] { return world->saving.load(); }));
            ASSERT_TRUE(tickUntil([&] { return !world->saving.load(); }));
        }

        crash();
        open();
        world->update();  // the saved items come back at the first tick
        EXPECT_EQ(coalCarried(), c.carriedAfter);
        EXPECT_EQ(coalOnTheGround(), c.onTheGroundAfter);
        EXPECT_TRUE(player->cursorStack.isEmpty());
        close();
        std::filesystem::remove_all(dir.path() / "world");
    }
}

}  // namespace
