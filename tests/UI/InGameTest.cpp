// The in-game screen's input, update and overlays over a real single-player
// world in a temporary folder; nothing here needs a window.
#include <filesystem>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "Core/Clock.h"
#include "Core/Program.h"
#include "Core/Settings.h"
#include "Core/WorkerPool.h"
#include "ScreenDriver.h"
#include "ClientFixture.h"
#include "TestSupport.h"
#include "TestWidgets.h"
#include "Controller/Controller.h"
#include "UI/ClosingWorlds.h"
#include "UI/ItemSlot.h"
#include "UI/MainMenuDisplay.h"
#include "UI/MessageDisplay.h"
#include "UI/WorldDisplay.h"
#include "UI/WorldScreens.h"
#include "UI/XSession.h"
#include "World/GameContent.h"
#include "World/LocalWorld.h"
#include "World/Player.h"
#include "World/SinglePlayerWorld.h"

namespace {

// Each test gets a fresh single-player world in "worlds/w" with a WorldDisplay over it that is
// made the current display, so tests can watch it being replaced; key state is read from `held`
// instead of a keyboard.
class InGame : public test::ClientInTempDir {
protected:
    void SetUp() override {
        ClientInTempDir::SetUp();
        running = true;
        // Settings are rebuilt from defaults for every test so that a change made by one test does
        // not carry into the next.
        settings = Settings();
        settings.viewDistance = 2;
        world = std::make_shared<SinglePlayerWorld>("worlds/w");
        player = world->getThePlayer();
        screen = std::make_shared<WorldDisplay>(world, player);
        // The screen asks this hook which keys are down, so setting `held` is how a test holds
        // keys; nothing is read from a real keyboard.
        screen->isDown = [this](SDL_Scancode key) { return held.count(key) != 0; };
        Display::m_currentDisplay = screen;
    }
    void TearDown() override {
        // The fixture's own reference is dropped before the current display's, so the screen ends
        // on the next line, as the existing comment there relies on.
        screen.reset();
        Display::m_currentDisplay.reset();  // closes the world; its save ends before the folder goes
        player.reset();
        world.reset();
        // A focused widget from this test would be destroyed with its screen, so the global focus
        // is cleared before the next test.
        Widget::focused = nullptr;
        // The quit test ends with `running` false; it is set back so later tests start as a
        // running program.
        running = true;
        ClientInTempDir::TearDown();
    }
    // Both halves of a key are sent because some keys act on the release, as the chat test shows
    // for T and '/'.
    void press(SDL_Keycode key, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
        ScreenDriver::key(*screen, SDL_KEYDOWN, key, scancode);
        ScreenDriver::key(*screen, SDL_KEYUP, key, scancode);
    }
    // Positive `y` is a wheel step up, which moves the hotbar selection towards slot 0.
    void wheel(int y) {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.y = y;
        screen->onEvent(event);
    }
    // Only the relative motion is filled in; the screen turns the player by `xrel` and `yrel`.
    void look(int dx, int dy) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.xrel = dx;
        event.motion.yrel = dy;
        screen->onEvent(event);
    }

    // Kept as members so the GUI materials and game content exist for the whole test, including
    // during TearDown.
    GuiMaterials materials;
    GameContent content;
    std::shared_ptr<SinglePlayerWorld> world;
    std::shared_ptr<Player> player;
    std::shared_ptr<WorldDisplay> screen;
    std::set<SDL_Scancode> held;
};

// W and left shift give Forward and Sprint, and the left button press gives Dig; an open window
// clears every flag, and closing it brings back only the held keys.
TEST_F(InGame, HeldKeysBecomeInputFlagsAndAWindowCutsThemOff) {
    held = {SDL_SCANCODE_W, SDL_SCANCODE_LSHIFT};
    ScreenDriver::button(*screen, SDL_MOUSEBUTTONDOWN, 1);
    // The flags are taken from the held keys and buttons at update, not when the events arrive, so
    // each check follows an update.
    screen->update();
    EXPECT_EQ(player->controlFlags, ControlFlag::Forward | ControlFlag::Sprint | ControlFlag::Dig);
    press(SDLK_ESCAPE);  // the pause menu
    ASSERT_TRUE(screen->isWindowOpen());
    screen->update();
    EXPECT_EQ(player->controlFlags, 0u);
    press(SDLK_ESCAPE);  // closed again; W still held, the dig bit stays clear
    screen->update();
    EXPECT_EQ(player->controlFlags, ControlFlag::Forward | ControlFlag::Sprint);
    held = {SDL_SCANCODE_A, SDL_SCANCODE_D, SDL_SCANCODE_S, SDL_SCANCODE_SPACE, SDL_SCANCODE_LCTRL};
    // The static mapping is checked directly with the screen's key hook, covering the five keys
    // not held above.
    EXPECT_EQ(WorldDisplay::heldKeyFlags(screen->isDown), ControlFlag::Left | ControlFlag::Right | ControlFlag::Back |
                                                              ControlFlag::Jump | ControlFlag::Crouch);
}

// The steps run in order and each checks the slot it leaves: the wheel at slot 0 going up stays at
// 0, the 0 key picks slot 9, two steps down at slot 9 stay at 9, and keys 5 and 1 pick slots 4 and
// 0.
TEST_F(InGame, WheelAndDigitsPickHotbarSlotsWithoutWrapping) {
    struct Step {
        const char* what;
        std::function<void()> act;
        int slot;
    };
    const Step steps[] = {
        {"wheel up at slot 0", [&] { wheel(1); }, 0},   {"wheel down", [&] { wheel(-1); }, 1},
        {"key 0", [&] { press(SDLK_0); }, 9},           {"wheel down at slot 9", [&] { wheel(-2); }, 9},
        {"key 5", [&] { press(SDLK_5); }, 4},           {"key 1", [&] { press(SDLK_1); }, 0},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(player->getSelectedSlot(), step.slot) << step.what;
    }
    // With a window open, digits go to the window.
    press(SDLK_ESCAPE);
    // The pause menu opened by Escape takes the digit, so the selection stays at slot 0 from the
    // last step.
    press(SDLK_3);
    EXPECT_EQ(player->getSelectedSlot(), 0);
}

// Two moves of 1000 pixels across leave yaw at 2.0, unclamped; 5000 pixels down and 10000 up both
// stop at the pitch limit, one on each side.
TEST_F(InGame, MouseLookClampsPitchOnlyAndLeavesAWindowAlone) {
    look(1000, 0);
    look(1000, 0);
    EXPECT_FLOAT_EQ(player->yaw, 2.0f);
    look(0, 5000);
    EXPECT_FLOAT_EQ(player->pitch, float(WorldDisplay::pitchLimit));
    look(0, -10000);
    EXPECT_FLOAT_EQ(player->pitch, float(-WorldDisplay::pitchLimit));
    press(SDLK_ESCAPE);
    // With the pause menu open, mouse motion no longer turns the player, so yaw is still 2.0.
    look(500, 0);
    EXPECT_FLOAT_EQ(player->yaw, 2.0f);
}

TEST_F(InGame, ChatOpensOnReleaseSendsOnReturnAndClosesNextTick) {
    // T opens it empty; the "t" typed with the press came before the field.
    ScreenDriver::key(*screen, SDL_KEYDOWN, 't', SDL_SCANCODE_T);
    ScreenDriver::type(*screen, "t");
    EXPECT_FALSE(screen->isWindowOpen());
    ScreenDriver::key(*screen, SDL_KEYUP, 't', SDL_SCANCODE_T);
    ASSERT_TRUE(screen->isWindowOpen());
    EXPECT_EQ(screen->chatText, "");
    press(SDLK_ESCAPE);  // closes without sending
    EXPECT_FALSE(screen->isWindowOpen());

    // A slash released outside a window opens the chat with "/" already in it, unlike T, which
    // opens it empty.
    ScreenDriver::key(*screen, SDL_KEYUP, '/', SDL_SCANCODE_SLASH);
    EXPECT_EQ(screen->chatText, "/");
    ScreenDriver::type(*screen, "time 6");
    // Return sends the command; the window is expected to stay open until the next update closes
    // it.
    press(SDLK_RETURN);
    EXPECT_TRUE(screen->isWindowOpen()) << "closed by the next tick, not inside the field's handler";
    screen->update();
    EXPECT_FALSE(screen->isWindowOpen());
    // Hour 6 is the tick (6 + 18) * 3600 = 0 of a day; a tick has passed since.
    EXPECT_LT(world->getTimeOfDay() % 86400, 3) << "the command ran";
}

// F3 still toggles the debug text while the pause menu is open, and the overlay draws both
// "PAUSED" and that text.
TEST_F(InGame, F3TogglesTheDebugTextEvenOverThePauseMenu) {
    press(SDLK_ESCAPE);
    press(SDLK_F3, SDL_SCANCODE_F3);
    EXPECT_TRUE(screen->debugOverlay);
    ScreenDriver driver;
    driver.painter.beginFrame();
    screen->drawOverlays(driver.painter, {250, 200}, {0, 0}, 0);
    EXPECT_TRUE(driver.shows("PAUSED"));
    const std::vector<std::string> texts = driver.painter.texts();
    ASSERT_FALSE(texts.empty());
    // rfind with a start position of 0 matches only at the front, so this checks that the first
    // text drawn starts with the label.
    EXPECT_EQ(texts[0].rfind("Player position: ", 0), 0u) << texts[0];
    press(SDLK_F3, SDL_SCANCODE_F3);
    EXPECT_FALSE(screen->debugOverlay);
}

// Time 0 shows as 06:00:00; 64800 seconds is 18 hours later, so 6 + 18 wraps to 00:00:00; 86399,
// the last second of the day, shows as 05:59:59.
TEST_F(InGame, DebugClockStartsAtSixInTheMorning) {
    const std::pair<int, const char*> cases[] = {{0, "06:00:00"}, {64800, "00:00:00"}, {86399, "05:59:59"}};
    for (const auto& [time, clock] : cases) {
        world->setTimeOfDay(time);
        const std::string text = screen->debugText();
        EXPECT_NE(text.find(std::string("Time of day: ") + clock + "\n"), std::string::npos) << text;
    }
}

// With now = 100000, "new" is 100 ms old and fully opaque; "fading" is 4500 ms old, halfway
// between 3000 and 6000, and drawn at alpha 0.5; "old" is 6000 ms old and drawn at alpha 0.
TEST_F(InGame, ChatLinesFadeAfterThreeSecondsAndShowFullyUnderAWindow) {
    const uint32_t now = 100000;
    player->chatLines.clear();
    // Each line is given its own colour so the colour drawn shows which alpha came from the line's
    // age.
    player->chatLines.push_back({{1, 0, 0}, "old", now - 6000});
    player->chatLines.push_back({{0, 1, 0}, "fading", now - 4500});
    player->chatLines.push_back({{0, 0, 1}, "new", now - 100});
    ScreenDriver driver;
    screen->drawOverlays(driver.painter, {250, 200}, {0, 0}, now);
    // A text that was not drawn gives vec4(-1), which matches none of the expected colours.
    auto textColor = [&](const std::string& text) {
        for (const PaintOp& op : driver.painter.ops)
            if (op.kind == PaintOp::Kind::Text && op.text == text) return op.color;
        return glm::vec4(-1);
    };
    EXPECT_EQ(textColor("new"), rgba(0, 0, 1, 1));
    EXPECT_EQ(textColor("fading"), rgba(0, 1, 0, 0.5f));
    EXPECT_EQ(textColor("old"), rgba(1, 0, 0, 0)) << "still drawn, invisibly";
    // Lines 7 high (a font 21 high), the newest ending 50 above the bottom.
    EXPECT_EQ(driver.find("new")->y, 200 - 50 - 7);
    EXPECT_EQ(driver.find("fading")->y, 200 - 50 - 14);

    // Opening the pause menu shows every chat line at full alpha, whatever its age, over a
    // half-black veil that covers the whole 250 by 200 screen.
    press(SDLK_ESCAPE);
    // The recorded ops are cleared so that textColor sees only this second draw and not the faded
    // colours from the first.
    driver.painter.beginFrame();
    screen->drawOverlays(driver.painter, {250, 200}, {0, 0}, now);
    EXPECT_EQ(textColor("old"), rgba(1, 0, 0, 1));
    EXPECT_EQ(textColor("fading"), rgba(0, 1, 0, 1));
    bool veil = false;
    for (const PaintOp& op : driver.painter.ops)
        veil = veil || (op.kind == PaintOp::Kind::Rect && op.destination == glm::ivec4(0, 0, 250, 200) &&
                        op.color == rgba(0, 0, 0, 0.5f));
    EXPECT_TRUE(veil);
}

// The E key asks the world for the inventory, and the controller appears after an update; the
// controller view is checked after one overlay draw.
TEST_F(InGame, TheInventoryKeyOpensTheControllerWindowAndEscapeClosesIt) {
    press('e', SDL_SCANCODE_E);
    screen->update();
    ASSERT_NE(player->controller, nullptr) << "the world opened the inventory controller";
    ScreenDriver driver;
    screen->drawOverlays(driver.painter, {250, 200}, {0, 0}, 0);
    ASSERT_TRUE(screen->isWindowOpen());
    EXPECT_NE(dynamic_cast<ControllerView*>(screen->getWidget()), nullptr);
    // Digits go to the window, not the hotbar.
    press(SDLK_4);
    EXPECT_EQ(player->getSelectedSlot(), 0);
    // Escape closes the window at once, but the world's controller is only gone after the next
    // update.
    press(SDLK_ESCAPE);
    EXPECT_FALSE(screen->isWindowOpen());
    screen->update();
    EXPECT_EQ(player->controller, nullptr) << "closing the window closed the controller";
}

// A fatal error set on the world is picked up at update, which replaces the screen with a message;
// its OK button leads to the main menu.
TEST_F(InGame, AFatalErrorLeavesThroughAMessageToTheMainMenu) {
    world->fatalError = "Connection lost";
    screen->update();
    // Held as the main loop holds the current screen while it handles an event.
    std::shared_ptr<MessageDisplay> message = std::dynamic_pointer_cast<MessageDisplay>(Display::m_currentDisplay);
    ASSERT_NE(message, nullptr);
    ScreenDriver driver;
    // The click replaces the current display from inside the message's own handler, which is why
    // `message` is held above.
    driver.click(*message, "OK");
    EXPECT_NE(dynamic_cast<MainMenuDisplay*>(Display::m_currentDisplay.get()), nullptr);
}

// Dropping every reference to the screen must return while the final save is still blocked by the
// hook, with the open window destroyed first while the world still lived.
TEST_F(InGame, LeavingClosesTheWindowFirstAndSavesTheWorldWithoutWaitingForIt) {
    bool windowGone = false;
    bool worldAliveThen = false;
    // A window that records, when it is destroyed, that it went and whether the world was still
    // alive at that moment.
    struct Probe : Box {
        Probe(bool* gone, bool* alive, std::weak_ptr<World> world) : gone(gone), alive(alive), world(world) {}
        ~Probe() override {
            *gone = true;
            *alive = !world.expired();
        }
        bool *gone, *alive;
        std::weak_ptr<World> world;
    };
    // The screen deletes this window when it goes, which is what sets `windowGone`.
    screen->setWidget(new Probe(&windowGone, &worldAliveThen, world));
    // The final save is held until the screen has gone, or at the latest
    // for ten seconds: a screen that waited for the save would outlast that.
    std::atomic<bool> released{false}, screenGone{false};
    // The hook blocks the final save in 5 ms sleeps until `released` is set.
    LocalWorld::beforeFinalSave = [&] {
        while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    std::thread releaser([&] {
        // The release comes once the screen has gone, or after 1000 sleeps of 10 ms, ten seconds;
        // a screen that waited for the save is then freed, and the test fails instead of hanging.
        for (int i = 0; i < 1000 && !screenGone; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        released = true;
    });
    // A weak pointer follows the world's end without keeping it alive.
    std::weak_ptr<World> watch = world;
    world.reset();
    player.reset();
    Display::m_currentDisplay.reset();
    screen.reset();
    // Read before `screenGone` is set, so it records whether the resets returned while the save
    // was still held.
    const bool returnedWhileHeld = !released;
    screenGone = true;
    releaser.join();
    EXPECT_TRUE(returnedWhileHeld) << "the screen waited for the final save";
    EXPECT_TRUE(windowGone);
    EXPECT_TRUE(worldAliveThen);
    // The world lives on until its save has ended, then goes.
    EXPECT_TRUE(test::waitUntil([] { return !ClosingWorlds::anyBusy(); }, std::chrono::seconds(30)));
    LocalWorld::beforeFinalSave = nullptr;  // no save runs now
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(std::filesystem::exists("worlds/w/dynamic.dat")) << "the final save ran before the world went";
}

// A window close request in game does not end the program at once: it puts up the shutdown screen,
// marks the world as closing, and clears `running` only after the shutdown screen's updates see
// the save finish.
TEST_F(InGame, ClosingTheWindowInGameQuitsOnlyAfterTheFinalSave) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    screen->onEvent(quit);
    auto* shutdown = dynamic_cast<ShutdownDisplay*>(Display::m_currentDisplay.get());
    ASSERT_NE(shutdown, nullptr);
    EXPECT_TRUE(world->closing.load());
    EXPECT_TRUE(running.load());
    while (running.load()) shutdown->update();
    EXPECT_FALSE(world->isBusy());
}

// "Save and quit" in the pause menu puts up the shutdown screen showing "Closing world...", which
// is updated until it gives way to the main menu, with the save written to disk.
TEST_F(InGame, SaveAndQuitShowsClosingWorldThenTheMainMenu) {
    press(SDLK_ESCAPE);
    ScreenDriver driver;
    driver.click(*screen, "Save and quit");
    auto* shutdown = dynamic_cast<ShutdownDisplay*>(Display::m_currentDisplay.get());
    ASSERT_NE(shutdown, nullptr);
    driver.draw(*shutdown);
    EXPECT_TRUE(driver.shows("Closing world..."));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Updating stops when the current display changes or after 20 seconds, so a save that never
    // ends fails the test instead of hanging it.
    while (Display::m_currentDisplay.get() == shutdown && std::chrono::steady_clock::now() < deadline)
        shutdown->update();
    EXPECT_NE(dynamic_cast<MainMenuDisplay*>(Display::m_currentDisplay.get()), nullptr);
    EXPECT_TRUE(std::filesystem::exists("worlds/w/dynamic.dat"));
}

}  // namespace
