// The real client on a private X server, driven by keyboard and mouse: a
// world left while its final save is held back by the client's test hook
// (the window keeps drawing "Closing world..." and answering, and the program
// ends only after the save), and the world-creation form with its longest
// refusal. Screenshots are kept as "leaving-*.png" and "forms-*.png".
#include <X11/keysym.h>

#include <thread>

#include <gtest/gtest.h>

#include "AssetMaterialSizes.h"
#include "ClientFixture.h"
#include "ScreenDriver.h"
#include "ScriptedClient.h"
#include "TestSupport.h"
#include "UI/MainMenuDisplay.h"
#include "UI/WorldDisplay.h"
#include "UI/WorldScreens.h"
#include "World/GameContent.h"
#include "World/NewWorld.h"
#include "World/SinglePlayerWorld.h"

namespace {

using namespace std::chrono_literals;
using test::Rgb;
using test::ScriptedClient;

class LeavingAndForms : public test::ClientInTempDir {
protected:
    void SetUp() override {
        ClientInTempDir::SetUp();
        clientDir = std::filesystem::current_path() / "client";
        std::filesystem::create_directory(clientDir);
        std::filesystem::create_symlink(KB_ASSETS_DIR, clientDir / "assets");
        test::writeFile(clientDir / "kettlebrim-client.conf", "viewDistance=2\n");
        MainMenuDisplay menu;
        menuButton = ScriptedClient::where(menu, "Single-player");
    }
    void TearDown() override {
        if (HasFailure()) {
            std::printf("--- the client's log\n%s\n", clientLog().c_str());
            std::printf("--- its output\n%s\n", test::readFile(clientDir / "client-output.txt").c_str());
        }
        ClientInTempDir::TearDown();
    }
    std::string clientLog() const { return test::readFile(clientDir / "kettlebrim-client.log"); }

    bool mainMenuShown(const ScriptedClient& client) const {
        return test::near(client.at(20, 20), ScriptedClient::background) && client.buttonAt(menuButton);
    }
    // The white crosshair in the middle, no menu.
    bool inGame(const ScriptedClient& client) const { return client.at(502, 402).r > 200 && !mainMenuShown(client); }
    // Whether a fair share of a box of the frame (window pixels), one in
    // twenty of its pixels, is white text ink on the screens' background.
    static bool inkedText(const ScriptedClient& client, glm::ivec4 box) {
        int ink = 0;
        for (int wy = std::max(box.y, 0); wy < std::min(box.y + box.w, client.height); ++wy)
            for (int wx = std::max(box.x, 0); wx < std::min(box.x + box.z, client.width); ++wx)
                ink += client.at(wx, wy).r > 200 ? 1 : 0;
        return test::near(client.at(20, 20), ScriptedClient::background) && ink * 20 > box.z * box.w;
    }
    // Where `text` lies on `screen` laid out for a window of that size.
    static glm::ivec4 boxOf(WidgetDisplay& screen, const std::string& text, glm::ivec2 window) {
        ScreenDriver driver(window / 4);
        driver.draw(screen);
        const std::optional<glm::ivec4> found = driver.findWrapped(text);
        EXPECT_TRUE(found) << text;
        return found ? 4 * *found : glm::ivec4(0);
    }
    // Nothing but the screens' background in the frame's left and right
    // margins of `margin` pixels.
    static bool marginsBare(const ScriptedClient& client, int margin) {
        for (int wy = 0; wy < client.height; wy += 2)
            for (int wx = 0; wx < margin; ++wx)
                if (!test::near(client.at(wx, wy), ScriptedClient::background) ||
                    !test::near(client.at(client.width - 1 - wx, wy), ScriptedClient::background))
                    return false;
        return true;
    }

    AssetMaterialSizes sizes;
    GameContent content;
    test::XSession x;
    std::filesystem::path clientDir;
    glm::ivec2 menuButton{0, 0};
};

TEST_F(LeavingAndForms, ClosingWorldShowsAndTheWindowAnswersWhileTheFinalSaveRuns) {
    ASSERT_EQ(createWorldDirectory((clientDir / "worlds/held").string(), 42), "");
    const std::filesystem::path release = clientDir / "release-the-save";
    // Where the real client puts things, from the same screens laid out here.
    glm::ivec2 heldRow, saveAndQuit;
    glm::ivec4 closing, closingSmall;
    {
        const std::filesystem::path here = std::filesystem::current_path();
        std::filesystem::current_path(clientDir);
        WorldSelection selection;
        heldRow = ScriptedClient::where(selection, "held");
        std::filesystem::current_path(here);
        auto probeWorld = std::make_shared<SinglePlayerWorld>("probe");
        auto probe = std::make_shared<WorldDisplay>(probeWorld, probeWorld->getThePlayer());
        probe->openPauseMenu();
        saveAndQuit = ScriptedClient::where(*probe, "Save and quit");
        probe.reset();
        ShutdownDisplay shutdown(probeWorld);
        closing = boxOf(shutdown, "Closing world...", {1000, 800});
        closingSmall = boxOf(shutdown, "Closing world...", {800, 600});
    }

    ScriptedClient client{x, "leaving"};
    ASSERT_TRUE(client.start(clientDir, {{"KETTLEBRIM_HOLD_FINAL_SAVE", release.string()}})) << client.output();
    ASSERT_TRUE(client.waitForFrame([&] { return mainMenuShown(client); }));
    client.click(menuButton);
    ASSERT_TRUE(client.waitForFrame([&] { return !mainMenuShown(client); }));
    std::this_thread::sleep_for(500ms);  // the list takes clicks from its first frame on; a slow one may lag
    client.doubleClick(heldRow);
    ASSERT_TRUE(client.waitForFrame([&] { return inGame(client); }));

    // "/time 12": a change the final save must carry.
    x.tapKey(client.window, XK_slash);
    std::this_thread::sleep_for(500ms);
    client.type("time 12");
    x.tapKey(client.window, XK_Return);
    std::this_thread::sleep_for(500ms);
    client.keep("in-game");

    // "Save and quit": the save is held, and the window shows why.
    x.tapKey(client.window, XK_Escape);
    ASSERT_TRUE(client.waitForFrame([&] { return client.buttonAt(saveAndQuit); }));
    client.click(saveAndQuit);
    // At the next frame; well within half a minute, whereas a main thread
    // that waited for the save would hold the window still until the save
    // ended (or it gave up).
    ASSERT_TRUE(
        client.waitForFrame([&] { return inkedText(client, closing) && !client.buttonAt(saveAndQuit); }, 30s));
    client.keep("closing-world");

    // The window answers meanwhile: it follows a resize, and a close request
    // is taken in without ending the program before the save.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            if (x.windowSize(client.window) != std::make_pair(800, 600)) x.resize(client.window, 800, 600);
            client.screenshot();
            return client.width == 800 && inkedText(client, closingSmall);
        },
        ScriptedClient::startTimeout));
    client.keep("closing-world-resized");
    x.requestClose(client.window);
    ASSERT_TRUE(test::waitUntil(
        [&] {
            if (x.windowSize(client.window) != std::make_pair(1000, 800)) x.resize(client.window, 1000, 800);
            client.screenshot();
            return client.width == 1000 && inkedText(client, closing);
        },
        ScriptedClient::startTimeout));
    client.keep("closing-world-after-close-request");

    // Let the save go: the program ends once it is written.
    test::writeFile(release, "");
    EXPECT_EQ(client.close(), 0);
    const std::string log = clientLog();
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;

    // What the files say: the clock set in game (12:00 is 21600 s after the
    // day's start at 6:00; the new world began at 7:00, 3600).
    auto world = std::make_shared<SinglePlayerWorld>((clientDir / "worlds/held").string());
    EXPECT_GE(world->getTimeOfDay(), 6 * 3600) << "\"/time 12\" was saved";
    world->closing = true;
    world->close();
    ASSERT_TRUE(test::waitUntil([&] { return !world->isBusy(); }, 30s));
}

TEST_F(LeavingAndForms, WorldCreationShowsItsLongestRefusalInsideTheWindow) {
    const std::string refusal =
        "The world name must not be '.' or '..' and must not hold '/', '\\', ':' or control characters.";
    glm::ivec2 plus, create, cancel;
    glm::ivec4 text;
    {
        WorldSelection selection;
        plus = ScriptedClient::where(selection, "+");
        WorldCreation creation;
        creation.message = refusal;
        // The buttons once the refusal shows below them.
        create = ScriptedClient::where(creation, "Create");
        cancel = ScriptedClient::where(creation, "Cancel");
        text = boxOf(creation, refusal, {1000, 800});
    }
    EXPECT_GE(text.x, 0);
    EXPECT_LE(text.x + text.z, 1000);

    ScriptedClient forms{x, "forms"};
    ASSERT_TRUE(forms.start(clientDir)) << forms.output();
    ASSERT_TRUE(forms.waitForFrame([&] { return mainMenuShown(forms); }));
    forms.click(menuButton);
    ASSERT_TRUE(forms.waitForFrame([&] { return forms.buttonAt(plus); }));
    forms.click(plus);
    ASSERT_TRUE(forms.waitForFrame([&] { return !forms.buttonAt(plus); }));
    std::this_thread::sleep_for(500ms);
    // Into the name field, which has the focus; Return there creates.
    forms.type("dir/sub");
    x.tapKey(forms.window, XK_Return);
    // The refusal, broken into lines, under the whole form, none of which
    // leaves the window.
    EXPECT_TRUE(forms.waitForFrame([&] { return inkedText(forms, text); }));
    forms.keep("world-creation-longest-refusal");
    EXPECT_TRUE(forms.buttonAt(create));
    EXPECT_TRUE(forms.buttonAt(cancel));
    EXPECT_TRUE(marginsBare(forms, 40)) << "nothing runs off the window's sides";
    EXPECT_EQ(forms.close(), 0);
    EXPECT_FALSE(std::filesystem::exists(clientDir / "worlds/dir"));
}

}  // namespace
