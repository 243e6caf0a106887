// A whole single-player session of the real client on a private X server,
// driven by keyboard and mouse input as a player gives it: loading screen,
// main menu, a new world "test" of seed 42, walking, digging a block, "Save
// and quit", the world opened again, a chat command, the inventory key, the
// pause menu and "Save and quit" again. Screenshots of every step are kept.
// What the session did is then read back from the world's files.
#include <X11/keysym.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "AssetMaterialSizes.h"
#include "Core/Program.h"
#include "Core/Settings.h"
#include "Core/WorkerPool.h"
#include "ScreenDriver.h"
#include "TestSupport.h"
#include "UI/MainMenuDisplay.h"
#include "UI/WorldDisplay.h"
#include "UI/WorldScreens.h"
#include "UI/XSession.h"
#include "World/GameContent.h"
#include "World/GeneratorNode.h"
#include "World/Player.h"
#include "World/SinglePlayerWorld.h"

namespace {

using namespace std::chrono_literals;
using test::Rgb;

constexpr auto startTimeout = std::chrono::seconds(60);
const std::filesystem::path artefactDir = KB_ARTEFACT_DIR;

bool near(Rgb a, Rgb b) { return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3; }

// The screens' background, (0.0063, 0.0154, 0.0063) as sRGB bytes.
const Rgb background{19, 33, 19};

// What the world's files say about the player and the ground in front of it.
struct WorldFacts {
    int32_t timeOfDay = 0;
    glm::dvec3 position{0.0};
    int items = 0;  // in the whole inventory
    uint64_t generator = 0;  // the world generator's seed, made from the world's seed
    std::optional<glm::ivec3> groundAhead;  // the first solid cell the crosshair's ray meets
};

class ClientSession : public test::InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        static std::once_flag pool;
        std::call_once(pool, [] { initAsync(); });
        programKind = ProgramKind::Client;
        settings = Settings();
        settings.viewDistance = 4;
        std::filesystem::create_symlink(KB_ASSETS_DIR, "assets");
        test::writeFile("kettlebrim-client.conf", "viewDistance=4\n");
    }
    void TearDown() override {
        if (client && client->running()) x.requestClose(window);
        if (client) client->waitForExit(startTimeout);
        client.reset();
        Display::m_currentDisplay.reset();
        InTempDir::TearDown();
    }

    void startClient() {
        auto environment = test::clientEnvironment(x);
        environment["SDL_MOUSE_RELATIVE_MODE_WARP"] = "1";
        client = std::make_unique<test::BackgroundProcess>(KB_CLIENT_BINARY, std::filesystem::current_path(),
                                                           environment, "output.txt");
        std::optional<test::Window> found = x.findWindow("Kettlebrim 0.0.0", startTimeout);
        ASSERT_TRUE(found) << test::readFile("output.txt");
        window = *found;
    }
    Rgb at(int wx, int wy) const { return pixels[size_t(wy) * size_t(width) + size_t(wx)]; }
    void screenshot() { pixels = x.screenshot(window, width, height); }
    // Keeps the current frame as the next numbered artefact.
    void keep(const std::string& name) {
        screenshot();
        char file[128];
        std::snprintf(file, sizeof file, "session-%02d-%s.png", ++step, name.c_str());
        test::XSession::writePng(artefactDir / file, pixels, width, height);
    }
    // Waits for a frame that `shown` accepts; keeps the last frame seen when
    // none comes.
    bool waitForFrame(const std::function<bool()>& shown) {
        if (test::waitUntil(
                [&] {
                    screenshot();
                    return width == 1000 && shown();
                },
                startTimeout))
            return true;
        keep("unexpected");
        return false;
    }
    // Where the real client draws `text` on `screen` (laid out here at the
    // same size), in window pixels: the middle of the text.
    glm::ivec2 where(WidgetDisplay& screen, const std::string& text) {
        ScreenDriver driver;
        driver.draw(screen);
        const std::optional<glm::ivec4> found = driver.find(text);
        EXPECT_TRUE(found) << text;
        if (!found) return {0, 0};
        return {4 * (found->x + found->z / 2), 4 * (found->y + found->w / 2)};
    }
    void click(glm::ivec2 at) { x.click(window, at.x, at.y); }
    // A button's face on the row through `p`, near it.
    bool buttonAt(glm::ivec2 p) {
        for (int dx = -200; dx <= 200; dx += 2)
            if (p.x + dx >= 0 && p.x + dx < width && near(at(p.x + dx, p.y), {94, 98, 114})) return true;
        return false;
    }
    bool mainMenuShown() {
        return near(at(20, 20), background) && near(at(menuButton.x - 110, menuButton.y), {94, 98, 114});
    }
    // The white crosshair in the middle, no menu.
    bool inGame() { return at(502, 402).r > 200 && !mainMenuShown(); }
    // The world fills the frame right of the hotbar: hardly a pixel of it is
    // the screens' plain background or black.
    bool worldShown() {
        int bare = 0, all = 0;
        for (int wy = 5; wy < height; wy += 10)
            for (int wx = 100; wx < width; wx += 10, ++all)
                if (near(at(wx, wy), background) || near(at(wx, wy), {0, 0, 0})) ++bare;
        return bare * 20 < all;
    }

    WorldFacts readWorld(const std::string& name) {
        WorldFacts facts;
        auto world = std::make_shared<SinglePlayerWorld>("worlds/" + name);
        std::shared_ptr<Player> player = world->getThePlayer();
        facts.timeOfDay = world->getTimeOfDay();
        facts.generator = world->getWorldGeneratorNode().getSeed();
        facts.position = player->position;
        for (int slot = 0; slot < Player::numSlots; ++slot) facts.items += player->getStackInSlot(slot).getCount();
        // Tick until the chunks around the player are there, without moving it.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        const glm::dvec3 eye = player->position;
        const glm::vec3 forward = player->getForwardVector();
        while (std::chrono::steady_clock::now() < deadline) {
            world->update();
            player->position = eye;
            player->velocity = glm::vec3(0);
            const World::RayCastResult hit =
                world->castRay(eye.x, eye.y, eye.z, forward.x, forward.y, forward.z, Player::reach);
            if (hit.hit && world->isChunkLoaded(hit.x & ~15, hit.y & ~15, hit.z & ~15)) {
                facts.groundAhead = glm::ivec3(hit.x, hit.y, hit.z);
                break;
            }
            std::this_thread::sleep_for(5ms);
        }
        world->closing = true;
        world->close();
        while (world->isBusy()) std::this_thread::sleep_for(5ms);
        return facts;
    }

    AssetMaterialSizes sizes;
    GameContent content;
    test::XSession x;
    std::unique_ptr<test::BackgroundProcess> client;
    test::Window window = 0;
    std::vector<Rgb> pixels;
    int width = 0, height = 0;
    int step = 0;
    glm::ivec2 menuButton{500, 475};
};

TEST_F(ClientSession, CreatePlaySaveAndReopenASinglePlayerWorld) {
    MainMenuDisplay menu;
    menuButton = where(menu, "Single-player");
    // The pause menu of an in-game screen over a world of our own, for the
    // places of its buttons.
    auto probeWorld = std::make_shared<SinglePlayerWorld>("probe");
    auto probe = std::make_shared<WorldDisplay>(probeWorld, probeWorld->getThePlayer());
    probe->openPauseMenu();
    const glm::ivec2 saveAndQuit = where(*probe, "Save and quit");
    probe.reset();
    probeWorld.reset();

    startClient();
    ASSERT_TRUE(waitForFrame([&] { return mainMenuShown(); }));
    keep("main-menu");

    // Single-player, "+", the name, the seed 42, "Create".
    click(where(menu, "Single-player"));
    const glm::ivec2 plus = [&] {
        WorldSelection selection;
        return where(selection, "+");
    }();
    ASSERT_TRUE(waitForFrame([&] { return !mainMenuShown(); }));
    keep("world-list");
    click(plus);
    std::this_thread::sleep_for(500ms);
    {
        WorldCreation creation;
        x.typeText(window, "test");
        click(where(creation, creation.seedText));
        for (int i = 0; i < 24; ++i) x.tapKey(window, XK_BackSpace);
        x.typeText(window, "42");
        keep("create-world");
        click(where(creation, "Create"));
    }
    ASSERT_TRUE(waitForFrame([&] { return inGame(); }));
    x.tapKey(window, XK_F3);
    // The player lands on the ground first.
    std::this_thread::sleep_for(5s);
    x.pressButton(window, 3, 100ms);
    x.pressButton(window, 1, 100ms);
    keep("in-game");
    EXPECT_TRUE(worldShown()) << "the world is drawn behind the HUD";

    // Walk, look down ahead and dig the ground there.
    x.holdKey(window, XK_w, 3s);
    std::this_thread::sleep_for(500ms);
    for (int i = 0; i < 8; ++i) {
        x.moveMouseBy(0, 100);
        std::this_thread::sleep_for(50ms);
    }
    std::this_thread::sleep_for(500ms);
    keep("walked-looking-down");
    // The software renderer makes frames slow, and the client runs at most
    // one tick per frame: a grass block's 90 ticks of digging by hand take
    // many seconds here.
    x.pressButton(window, 1, 25s);
    keep("dug");

    // The pause menu, "Save and quit", "Closing world..." and the main menu.
    x.tapKey(window, XK_Escape);
    ASSERT_TRUE(waitForFrame([&] { return buttonAt(saveAndQuit); }));
    keep("pause-menu");
    click(saveAndQuit);
    ASSERT_TRUE(waitForFrame([&] { return mainMenuShown(); }));
    keep("main-menu-after-save");
    const WorldFacts afterDigging = readWorld("test");
    EXPECT_EQ(afterDigging.generator, GeneratorNode(42)(0).getSeed()) << "a world of seed 42";
    EXPECT_GT(glm::length(glm::dvec2(afterDigging.position) - glm::dvec2(0.0)), 0.3) << "the player walked";
    EXPECT_EQ(afterDigging.items, 1) << "the dug block is in the inventory";
    ASSERT_TRUE(afterDigging.groundAhead);

    // Open the world again: its row, clicked twice.
    click(where(menu, "Single-player"));
    std::this_thread::sleep_for(500ms);
    {
        WorldSelection selection;
        const glm::ivec2 row = where(selection, "test");
        click(row);
        click(row);
    }
    ASSERT_TRUE(waitForFrame([&] { return inGame(); }));
    // The ground around the player loads first.
    std::this_thread::sleep_for(5s);
    keep("reopened");
    EXPECT_TRUE(worldShown()) << "the reopened world is drawn";
    // Set the time by a chat command, open the inventory and close it.
    x.tapKey(window, XK_slash);
    x.typeText(window, "time 6");
    keep("chat");
    x.tapKey(window, XK_Return);
    std::this_thread::sleep_for(500ms);
    x.tapKey(window, XK_e);
    std::this_thread::sleep_for(500ms);
    keep("inventory");
    // Escape closes the inventory, the next one opens the pause menu.
    for (int i = 0; i < 3 && !buttonAt(saveAndQuit); ++i) {
        x.tapKey(window, XK_Escape);
        std::this_thread::sleep_for(500ms);
        screenshot();
    }
    click(saveAndQuit);
    ASSERT_TRUE(waitForFrame([&] { return mainMenuShown(); }));
    keep("main-menu-at-the-end");
    x.requestClose(window);
    EXPECT_EQ(client->waitForExit(startTimeout), 0) << test::readFile("kettlebrim-client.log");

    const WorldFacts atTheEnd = readWorld("test");
    EXPECT_EQ(atTheEnd.items, 1) << "the dug block stayed in the inventory";
    ASSERT_TRUE(atTheEnd.groundAhead);
    EXPECT_EQ(*atTheEnd.groundAhead, *afterDigging.groundAhead) << "the hole stayed";
    EXPECT_LT(atTheEnd.timeOfDay, afterDigging.timeOfDay) << "\"/time 6\" turned the clock back to 6:00";
    const std::string log = test::readFile("kettlebrim-client.log");
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
}

}  // namespace
