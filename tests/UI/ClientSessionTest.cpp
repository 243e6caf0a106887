// A whole single-player session of the real client on a private X server,
// driven by keyboard and mouse input as a player gives it: loading screen,
// main menu, a new world "test" of seed 42, walking, digging a block and
// placing it back, a chat command, the inventory, the pause menu, "Save and
// quit", the world opened again and the window closed. Screenshots of every
// step are kept. What the session did is then read back from the world's
// files and set against a world of the same seed that nobody played.
#include <X11/keysym.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "AssetMaterialSizes.h"
#include "Block/Block.h"
#include "Core/Program.h"
#include "Core/Settings.h"
#include "Core/WorkerPool.h"
#include "RecordingPainter.h"
#include "ScreenDriver.h"
#include "ClientFixture.h"
#include "TestSupport.h"
#include "UI/MainMenuDisplay.h"
#include "UI/WorldDisplay.h"
#include "UI/WorldScreens.h"
#include "UI/XSession.h"
#include "World/GameContent.h"
#include "World/GeneratorNode.h"
#include "World/NewWorld.h"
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
    std::string blockAhead;  // the block in that cell
};

class ClientSession : public test::ClientInTempDir {
protected:
    void SetUp() override {
        ClientInTempDir::SetUp();
        settings = Settings();
        settings.viewDistance = 4;
        std::filesystem::create_symlink(KB_ASSETS_DIR, "assets");
        test::writeFile("kettlebrim-client.conf", "viewDistance=4\n");
    }
    void TearDown() override {
        if (client && client->running()) x.requestClose(window);
        if (client) client->waitForExit(startTimeout);
        client.reset();
        // What the client said, next to the screenshots, when something failed.
        if (HasFailure())
            for (const char* file : {"output.txt", "kettlebrim-client.log"})
                if (std::filesystem::exists(file))
                    std::filesystem::copy_file(file, artefactDir / ("session-" + std::string(file)),
                                               std::filesystem::copy_options::overwrite_existing);
        Display::m_currentDisplay.reset();
        ClientInTempDir::TearDown();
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
    // none comes. Frames are read a few times a second: reading them more
    // often would slow the software-rendered client down.
    bool waitForFrame(const std::function<bool()>& shown, std::chrono::seconds timeout = startTimeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        do {
            screenshot();
            if (width == 1000 && shown()) return true;
            std::this_thread::sleep_for(200ms);
        } while (std::chrono::steady_clock::now() < deadline);
        keep("unexpected");
        return false;
    }
    // The middle of the frame, below the debug text, as a fingerprint of the view.
    std::vector<int> viewFingerprint() {
        std::vector<int> print;
        for (int wy = 450; wy < 750; wy += 15)
            for (int wx = 300; wx < 700; wx += 15) print.push_back(at(wx, wy).r * 65536 + at(wx, wy).g * 256 + at(wx, wy).b);
        return print;
    }
    // Waits until the view has stayed the same for two seconds (at most a
    // minute): a player still falling, or chunks still arriving, change it.
    // A busy machine may start the fall late; a walk begun in mid-air can
    // step up onto a ledge and leave the player a block higher.
    void waitUntilViewSettles() {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        screenshot();
        std::vector<int> last = viewFingerprint();
        auto since = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(200ms);
            screenshot();
            const std::vector<int> print = viewFingerprint();
            size_t changed = 0;
            for (size_t i = 0; i < print.size(); ++i) {
                const Rgb a{print[i] >> 16, (print[i] >> 8) & 255, print[i] & 255};
                const Rgb b{last[i] >> 16, (last[i] >> 8) & 255, last[i] & 255};
                changed += !near(a, b);
            }
            // A few samples may flicker (the light of the hour); a fall moves them all.
            if (changed * 50 > print.size()) {
                last = print;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since >= 2s) {
                return;
            }
        }
    }
    // Turns the view down in steps a slow client takes one by one: SDL
    // centres the pointer again only when it handles the motion, and a
    // pointer pushed against the screen's edge moves no further.
    void lookDown(int steps) {
        for (int i = 0; i < steps; ++i) {
            screenshot();
            const std::vector<int> before = viewFingerprint();
            x.moveMouseBy(0, 100);
            EXPECT_TRUE(waitForFrame([&] { return viewFingerprint() != before; }, 20s)) << "the view turns";
        }
    }
    // Where the real client draws `text` on `screen` (laid out here at the
    // same size), in window pixels: x, y, width and height.
    glm::ivec4 textBox(WidgetDisplay& screen, const std::string& text) {
        ScreenDriver driver;
        driver.draw(screen);
        const std::optional<glm::ivec4> found = driver.find(text);
        EXPECT_TRUE(found) << text;
        return found ? 4 * *found : glm::ivec4(0);
    }
    // The middle of the text.
    glm::ivec2 where(WidgetDisplay& screen, const std::string& text) {
        const glm::ivec4 box = textBox(screen, text);
        return {box.x + box.z / 2, box.y + box.w / 2};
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

    // Reads a world's files; `eye` and `forward` aim the ray of
    // `groundAhead` instead of the saved player's view.
    WorldFacts readWorld(const std::string& name, std::optional<glm::dvec3> eye = std::nullopt,
                         std::optional<glm::vec3> forward = std::nullopt) {
        WorldFacts facts;
        auto world = std::make_shared<SinglePlayerWorld>("worlds/" + name);
        std::shared_ptr<Player> player = world->getThePlayer();
        facts.timeOfDay = world->getTimeOfDay();
        facts.generator = world->getWorldGeneratorNode().getSeed();
        facts.position = player->position;
        for (int slot = 0; slot < Player::numSlots; ++slot) facts.items += player->getStackInSlot(slot).getCount();
        // Tick until the chunks around the player are there, without moving it.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        const glm::dvec3 standing = player->position;
        const glm::dvec3 from = eye.value_or(player->position);
        const glm::vec3 towards = forward.value_or(player->getForwardVector());
        while (std::chrono::steady_clock::now() < deadline) {
            world->update();
            player->position = standing;
            player->velocity = glm::vec3(0);
            // The ray stays within the chunks around the eye: cells of a chunk
            // not loaded yet read as air, and the ray would pass through them.
            bool surroundingsLoaded = true;
            for (int i = -1; i <= 1; ++i) {
                for (int j = -1; j <= 1; ++j) {
                    for (int k = -1; k <= 1; ++k) {
                        surroundingsLoaded = surroundingsLoaded &&
                                             world->isChunkLoaded(16 * (int(std::floor(from.x / 16)) + i),
                                                                  16 * (int(std::floor(from.y / 16)) + j),
                                                                  16 * (int(std::floor(from.z / 16)) + k));
                    }
                }
            }
            const World::RayCastResult hit =
                world->castRay(from.x, from.y, from.z, towards.x, towards.y, towards.z, Player::reach);
            if (surroundingsLoaded && hit.hit && world->isChunkLoaded(hit.x & ~15, hit.y & ~15, hit.z & ~15)) {
                facts.groundAhead = glm::ivec3(hit.x, hit.y, hit.z);
                facts.blockAhead = world->getBlockAt(hit.x, hit.y, hit.z)->name;
                break;
            }
            std::this_thread::sleep_for(5ms);
        }
        world->closing = true;
        world->close();
        while (world->isBusy()) std::this_thread::sleep_for(5ms);
        return facts;
    }
    // The view of the saved player of a world.
    std::pair<glm::dvec3, glm::vec3> savedView(const std::string& name) {
        auto world = std::make_shared<SinglePlayerWorld>("worlds/" + name);
        std::shared_ptr<Player> player = world->getThePlayer();
        std::pair<glm::dvec3, glm::vec3> view{player->position, player->getForwardVector()};
        world->closing = true;
        world->close();
        while (world->isBusy()) std::this_thread::sleep_for(5ms);
        return view;
    }

    // The middle of the hotbar's first slot where the real client draws it,
    // in window pixels: the first box the in-game screen draws with no chat
    // and no window.
    glm::ivec2 firstSlotMiddle(WorldDisplay& screen) {
        RecordingPainter painter({250, 200});
        screen.drawOverlays(painter, {250, 200}, {0, 0}, 0);
        const std::vector<PaintOp> boxes = painter.of(PaintOp::Kind::Rect);
        EXPECT_FALSE(boxes.empty());
        if (boxes.empty()) return {0, 0};
        const glm::ivec4 box = boxes.front().onScreen();
        return {4 * (box.x + box.z / 2), 4 * (box.y + box.w / 2)};
    }
    // The hotbar's first slot, selected: white while empty, the item's icon
    // once it holds one.
    bool firstSlotHoldsAnItem() { return !near(at(firstSlot.x, firstSlot.y), {255, 255, 255}); }
    // The inventory window's panel.
    bool inventoryShown() { return near(at(150, 100), {89, 89, 149}); }
    // White text ink in a box of the frame.
    int inkIn(glm::ivec4 box) {
        int ink = 0;
        for (int wy = box.y; wy < box.y + box.w; wy += 2)
            for (int wx = box.x; wx < box.x + box.z; ++wx) ink += at(wx, wy).r > 200 ? 1 : 0;
        return ink;
    }

    AssetMaterialSizes sizes;
    GameContent content;
    test::XSession x;
    std::unique_ptr<test::BackgroundProcess> client;
    test::Window window = 0;
    std::vector<Rgb> pixels;
    int width = 0, height = 0;
    int step = 0;
    glm::ivec2 firstSlot{0, 0};
    glm::ivec2 menuButton{500, 475};
};

TEST_F(ClientSession, CreatePlaySaveAndReopenASinglePlayerWorld) {
    MainMenuDisplay menu;
    menuButton = where(menu, "Single-player");
    // The pause menu of an in-game screen over a world of our own, for the
    // places of its buttons.
    auto probeWorld = std::make_shared<SinglePlayerWorld>("probe");
    auto probe = std::make_shared<WorldDisplay>(probeWorld, probeWorld->getThePlayer());
    firstSlot = firstSlotMiddle(*probe);
    probe->openPauseMenu();
    const glm::ivec2 saveAndQuit = where(*probe, "Save and quit");
    // The chat line typed below: its last character, and the field's frame
    // just above the text.
    probe->openChat(true);
    probe->chatText = "/time 6";
    const glm::ivec4 typed = textBox(*probe, "/time 6");
    const glm::ivec4 lastCharacter{typed.x + typed.z - typed.z / 7, typed.y, typed.z / 7, typed.w};
    const glm::ivec4 fieldFrame{typed.x, typed.y - 12, typed.z, 8};
    auto chatShown = [&] { return inkIn(fieldFrame) > typed.z && inkIn(lastCharacter) > 0; };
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
    std::this_thread::sleep_for(2s);
    waitUntilViewSettles();
    x.pressButton(window, 3, 100ms);
    x.pressButton(window, 1, 100ms);
    keep("in-game");
    EXPECT_TRUE(worldShown()) << "the world is drawn behind the HUD";

    // Walk, look down ahead and dig the ground there.
    // W is held for three seconds, and on until the view has changed: a
    // client slowed down (a sanitizer build, a busy machine) runs few ticks.
    screenshot();
    const std::vector<int> beforeWalking = viewFingerprint();
    x.keyDown(window, XK_w);
    std::this_thread::sleep_for(3s);
    const bool walked = waitForFrame([&] { return viewFingerprint() != beforeWalking; }, 30s);
    x.keyUp(XK_w);
    EXPECT_TRUE(walked) << "the view moves on while W is held";
    std::this_thread::sleep_for(500ms);
    lookDown(8);
    keep("walked-looking-down");
    // A grass block takes 90 ticks by hand, and the client runs at most one
    // tick per frame: with the software renderer that is many seconds. The
    // button is held until the block shows in the hotbar.
    x.buttonDown(1);
    const bool dug = waitForFrame([&] { return firstSlotHoldsAnItem(); }, 240s);
    x.buttonUp(1);
    ASSERT_TRUE(dug) << "the dug block reaches the hotbar";
    std::this_thread::sleep_for(300ms);
    keep("dug");

    // The right button puts the selected block back where the crosshair
    // points: into the hole, on the block under it.
    x.pressButton(window, 3, 100ms);
    ASSERT_TRUE(waitForFrame([&] { return !firstSlotHoldsAnItem(); })) << "the block leaves the hotbar";
    keep("placed-back");

    // A chat command sets the clock to 6:00.
    x.tapKey(window, XK_slash);
    x.typeText(window, "time 6");
    ASSERT_TRUE(waitForFrame(chatShown));
    keep("chat");
    x.tapKey(window, XK_Return);
    ASSERT_TRUE(waitForFrame([&] { return inGame() && !chatShown(); }));

    // The inventory, closed by Escape; the next Escape pauses.
    x.tapKey(window, XK_e);
    ASSERT_TRUE(waitForFrame([&] { return inventoryShown(); }));
    keep("inventory");
    x.tapKey(window, XK_Escape);
    ASSERT_TRUE(waitForFrame([&] { return inGame() && !inventoryShown(); }));
    x.tapKey(window, XK_Escape);
    ASSERT_TRUE(waitForFrame([&] { return buttonAt(saveAndQuit); }));
    keep("pause-menu");

    // "Save and quit", "Closing world..." and the main menu.
    click(saveAndQuit);
    ASSERT_TRUE(waitForFrame([&] { return mainMenuShown(); }));
    keep("main-menu-after-save");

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
    // Closing the window in game waits for the world's final save.
    x.requestClose(window);
    EXPECT_EQ(client->waitForExit(startTimeout), 0) << test::readFile("kettlebrim-client.log");

    // What the files say, against a world of the same seed that nobody played.
    const auto [eye, forward] = savedView("test");
    const WorldFacts played = readWorld("test");
    ASSERT_EQ(createWorldDirectory("worlds/untouched", 42), "");
    const WorldFacts untouched = readWorld("untouched", eye, forward);
    EXPECT_EQ(played.generator, GeneratorNode(42)(0).getSeed()) << "a world of seed 42";
    EXPECT_GT(glm::length(glm::dvec2(played.position) - glm::dvec2(untouched.position)), 0.1) << "the player walked";
    EXPECT_EQ(played.items, 0) << "the dug block went back into the world";
    ASSERT_TRUE(played.groundAhead);
    ASSERT_TRUE(untouched.groundAhead);
    EXPECT_EQ(*played.groundAhead, *untouched.groundAhead) << "the block went back where it was dug";
    EXPECT_EQ(untouched.blockAhead, "main:grass");
    EXPECT_EQ(played.blockAhead, "main:dirt") << "dug grass gives dirt, which was placed back";
    EXPECT_LT(played.timeOfDay, untouched.timeOfDay) << "\"/time 6\" turned the clock back to 6:00";
    const std::string log = test::readFile("kettlebrim-client.log");
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
}

}  // namespace
