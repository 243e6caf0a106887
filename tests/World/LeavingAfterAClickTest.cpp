// A stack shift-clicked through a crate window just before the player leaves
// the single-player world, with no tick in between: the world saved on
// leaving holds the stack where the click put it, once, in both directions.
#include <filesystem>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "Controller/InventoryController.h"
#include "Core/Format.h"
#include "Core/Settings.h"
#include "GameWorld.h"
#include "Item/IInventory.h"
#include "World/SinglePlayerWorld.h"
#include "WorldFixtures.h"

namespace {

class LeavingAfterAClick : public ::testing::Test {
protected:
    void SetUp() override { settings.viewDistance = 2; }
    void TearDown() override { leave(); }
    void open(const std::string& name) {
        world = std::make_shared<SinglePlayerWorld>((dir.path() / name).string());
        player = world->getThePlayer();
        player->noclip = true;
    }
    // Leaves as the client does: the world closes, saving everything.
    void leave() {
        if (!world) return;
        player.reset();
        test::closeWorld(*world);
        world.reset();
    }
    // Ticks (for at most 20 s) until the condition holds.
    bool tickUntil(const std::function<bool()>& condition) { return test::tickUntil(*world, condition); }
    IInventory* crateSlots() { return dynamic_cast<IInventory*>(world->getMachine(crate.x, crate.y, crate.z).get()); }
    static int stoneIn(const IInventory& slots) { return test::countIn(slots, "main:stone"); }
    // A shift-click of the slot as the player's window sends it.
    void shiftClick(uint32_t slot) {
        Bytes message = serialize(uint32_t(Player::MessageType::ControllerCall), uint64_t(1),
                                  std::string("main:InventoryController:shiftClick"));
        serializeInto(message, slot);
        player->sendMessage(message);
    }

    test::GameRegistered game;
    test::TempDir dir;
    std::shared_ptr<SinglePlayerWorld> world;
    std::shared_ptr<Player> player;
    // High above the terrain, in air, beside the player.
    const glm::ivec3 standing{8, 8, 1032};
    const glm::ivec3 crate{10, 8, 1032};
};

TEST_F(LeavingAfterAClick, AShiftClickJustBeforeLeavingIsSavedOnBothSides) {
    for (const bool intoCrate : {true, false}) {
        SCOPED_TRACE(intoCrate ? "into the crate" : "out of the crate");
        const std::string name = intoCrate ? "into" : "out";
        open(name);
        player->processCommand(formatString("tp $+ $+ $+", standing.x, standing.y, standing.z));
        ASSERT_TRUE(tickUntil([&] { return world->isChunkLoaded(crate.x, crate.y, crate.z); }));
        ASSERT_TRUE(world->setBlockAt(crate.x, crate.y, crate.z, world->getBlockId("main:crate"), 0, true));
        ASSERT_NE(crateSlots(), nullptr);
        IInventory& from = intoCrate ? static_cast<IInventory&>(*player) : *crateSlots();
        from.setStackInSlot(0, test::blockStack("main:stone", 256));
        // Whatever the ticks stage, the click comes after the last of them.
        for (int tick = 0; tick < 10; ++tick) world->update();
        world->getBlockAt(crate.x, crate.y, crate.z)->onInteract(*world, *player, crate.x, crate.y, crate.z, 0);
        ASSERT_NE(dynamic_cast<InventoryController*>(player->controller.get()), nullptr);
        shiftClick(intoCrate ? 0u : uint32_t(InventoryController::firstMachineSlot));
        ASSERT_EQ(stoneIn(*player), intoCrate ? 0 : 256) << "the click moved nothing";
        ASSERT_EQ(stoneIn(*crateSlots()), intoCrate ? 256 : 0);
        leave();

        open(name);
        ASSERT_TRUE(tickUntil([&] { return world->isChunkLoaded(crate.x, crate.y, crate.z) && crateSlots(); }));
        EXPECT_EQ(stoneIn(*player), intoCrate ? 0 : 256);
        EXPECT_EQ(stoneIn(*crateSlots()), intoCrate ? 256 : 0);
        leave();
    }
}

}  // namespace
