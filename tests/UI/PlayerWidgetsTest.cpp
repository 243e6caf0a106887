/*
 * Tests two player-bound widgets against a scratch world with a fresh player for each test: how
 * the hotbar cell draws each slot, and the order in which the controller view tears down.
 * MessageWorld keeps the type of every message sent to an entity, so a test can check what the
 * player sent. WatchedController shares a flag with the Box that stands in the view, so the test
 * can see whether the controller went before that window. The fixture's members are built in
 * declaration order: the game and the temporary directory exist before the world, and the world
 * before the player.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "GameWorld.h"
#include "Item/ItemRegistry.h"
#include "RecordingPainter.h"
#include "TestWidgets.h"
#include "TestWorlds.h"
#include "UI/ItemSlot.h"
#include "World/Player.h"

namespace {

// A world that keeps the type of every message its player sends.
class MessageWorld : public test::TestLocalWorld {
public:
    using TestLocalWorld::TestLocalWorld;
    // The type is read from the first four bytes in host byte order; a message shorter than four
    // bytes is recorded as type 0.
    void sendMessageToEntity(uint64_t, const uint8_t* data, uint64_t length) override {
        uint32_t type = 0;
        if (length >= 4) std::memcpy(&type, data, 4);
        types.push_back(type);
    }
    std::vector<uint32_t> types;
};

// Remembers whether the window it stands behind was still there when it went.
class WatchedController : public Controller {
public:
    // Holds a reference to the test's flag, so the flag must outlive the controller; the base is
    // given a null argument.
    explicit WatchedController(const bool& windowDestroyed) : Controller(nullptr), windowDestroyed(windowDestroyed) {}
    // Sampled at destruction: true only when the window's flag was still false, that is, when the
    // controller went before its window.
    ~WatchedController() override { windowAliveAtClose = !windowDestroyed; }
    const bool& windowDestroyed;
    // Static, so the result outlives the controller that sets it and can be checked after the view
    // is gone.
    static inline bool windowAliveAtClose = false;
};

class PlayerWidgets : public ::testing::Test {
protected:
    // The world lives under the temporary directory, and the player takes a fresh entity id from
    // that world.
    PlayerWidgets()
        : world((dir.path() / "world").string()),
          player(std::make_shared<Player>(world, "main:player", world.allocEntityId(), "alice")) {}

    // The game's content and the worker pool the world saves through.
    test::GameRegistered game;
    test::TempDir dir;
    MessageWorld world;
    std::shared_ptr<Player> player;
    GuiMaterials materials;
    RecordingPainter painter;
};

// Each of the ten cells is 20 x 20 with one 12 x 12 rectangle at (4, 7). Only slot 3 is selected,
// so it alone is white, and it alone holds a stack, so "5" is the only text drawn.
TEST_F(PlayerWidgets, HotbarCellIsWhiteForTheSelectedSlotOnly) {
    player->selectedSlot = 3;
    player->setStackInSlot(3, ItemStack("main:coal", 5));
    for (int slot = 0; slot < 10; ++slot) {
        ItemView view(player.get(), slot);
        EXPECT_EQ(view.getMinSize(), glm::ivec2(20, 20));
        view.onResize({20, 20});
        // Clears the previous slot's calls, so the rectangle count covers this cell alone.
        painter.beginFrame();
        view.draw(painter);
        const std::vector<PaintOp> rects = painter.of(PaintOp::Kind::Rect);
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_EQ(rects[0].destination, glm::ivec4(4, 7, 12, 12));
        EXPECT_EQ(rects[0].color, slot == 3 ? rgba(1, 1, 1) : rgba(0.2176f, 0.2176f, 1)) << slot;
        EXPECT_EQ(painter.texts(), slot == 3 ? std::vector<std::string>{"5"} : std::vector<std::string>{}) << slot;
    }
}

TEST_F(PlayerWidgets, DestroyingTheControllerViewClosesTheControllerBeforeItsWindow) {
    bool windowDestroyed = false;
    player->openController(std::make_unique<WatchedController>(windowDestroyed), "main:TestController");
    // Forgets what opening the controller sent, so only messages from the view's destruction are
    // counted.
    world.types.clear();
    {
        // The block ends the view here, so its destructor has run before the checks below.
        ControllerView view(player, new Box({30, 20}, &windowDestroyed));
        EXPECT_EQ(view.getMinSize(), glm::ivec2(30, 20));
    }
    EXPECT_TRUE(windowDestroyed);
    EXPECT_TRUE(WatchedController::windowAliveAtClose);
    EXPECT_EQ(player->controller, nullptr);
    // Exactly one message, and it closes the controller.
    EXPECT_EQ(world.types, std::vector<uint32_t>{static_cast<uint32_t>(Player::MessageType::CloseController)});
}

}  // namespace
