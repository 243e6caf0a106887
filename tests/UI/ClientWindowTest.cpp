// The real client on a private X server with the software Vulkan driver.
#include <X11/keysym.h>

#include <thread>

#include <gtest/gtest.h>

#include "UI/XSession.h"
#include "TestSupport.h"

namespace {

using namespace std::chrono_literals;
using test::Rgb;

// Sanitizer builds run the software rasteriser many times slower.
constexpr auto startTimeout = std::chrono::seconds(120);

const std::filesystem::path artefactDir = KB_ARTEFACT_DIR;

class ClientWindowTest : public ::testing::Test {
protected:
    // The client reads its assets from its working directory.
    ClientWindowTest() { std::filesystem::create_symlink(KB_ASSETS_DIR, dir.path() / "assets"); }
    std::map<std::string, std::optional<std::string>> environment() { return test::clientEnvironment(x); }
    // Read once the client has ended: the log file is written through a buffer.
    std::string log() { return test::readFile(dir.path() / "kettlebrim-client.log"); }
    bool logHas(const std::string& text) { return log().find(text) != std::string::npos; }
    // Every line the log has at error or crash level.
    std::vector<std::string> errorLines() {
        std::vector<std::string> errors;
        for (const std::string& line : test::lines(log()))
            if (line.find("[ERROR]") != std::string::npos) errors.push_back(line);
        return errors;
    }

    test::XSession x;
    test::TempDir dir;
};

Rgb at(const std::vector<Rgb>& pixels, int width, int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }

bool near(Rgb a, Rgb b) { return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3; }

// The screens' background, (0.0063, 0.0154, 0.0063) as sRGB bytes.
const Rgb background{19, 33, 19};

// The main menu of a 1000 x 800 window: the background, the game icon at the
// top of the centred column and the "Single-player" button below it.
bool mainMenuShown(const std::vector<Rgb>& pixels, int width) {
    if (width != 1000) return false;
    return near(at(pixels, width, 20, 20), background) && !near(at(pixels, width, 500, 200), background) &&
           near(at(pixels, width, 500 - 110, 460), {94, 98, 114});
}

TEST_F(ClientWindowTest, LoadsOpensTheMenuTogglesFullScreenResizesAndQuitsCleanlyOnClose) {
    test::writeFile(dir.path() / "kettlebrim-client.conf", "validationLayers=on\n");
    test::BackgroundProcess client(KB_CLIENT_BINARY, dir.path(), environment(), dir.path() / "output.txt");

    std::optional<test::Window> window = x.findWindow("Kettlebrim 0.0.0", startTimeout);
    ASSERT_TRUE(window) << test::readFile(dir.path() / "output.txt");
    EXPECT_EQ(x.windowSize(*window), std::make_pair(1000, 800));

    // The loading screen, while it lasts: black, the game icon in the middle
    // (256 x 256 window pixels: a dark outline, green grass over brown soil)
    // and the progress bar. Then the main menu.
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    bool loadingSeen = false;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            pixels = x.screenshot(*window, width, height);
            if (!loadingSeen && width == 1000 && near(at(pixels, width, 20, 20), {0, 0, 0}) &&
                near(at(pixels, width, 500 - 128 + 2, 400 - 128 + 2), {0x1c, 0x16, 0x12})) {
                loadingSeen = true;
                test::XSession::writePng(artefactDir / "client-loading-screen.png", pixels, width, height);
                Rgb soil = at(pixels, width, 500 - 60, 400 + 60);
                EXPECT_TRUE(near(soil, {0x8a, 0x5c, 0x38}) || near(soil, {0x5a, 0x3c, 0x24}));
                EXPECT_TRUE(near(at(pixels, width, 500, 620), {0, 0, 0}));
            }
            return mainMenuShown(pixels, width);
        },
        startTimeout));
    test::XSession::writePng(artefactDir / "client-main-menu.png", pixels, width, height);

    // F11 fills the screen; F11 again returns to 1000 x 800.
    x.pressKey(*window, XK_F11);
    EXPECT_TRUE(test::waitUntil([&] { return x.windowSize(*window) == std::make_pair(1280, 1024); }, 30s))
        << x.windowSize(*window).first << "x" << x.windowSize(*window).second;
    x.pressKey(*window, XK_F11);
    EXPECT_TRUE(test::waitUntil([&] { return x.windowSize(*window) == std::make_pair(1000, 800); }, 30s))
        << x.windowSize(*window).first << "x" << x.windowSize(*window).second;

    // A resized window gets a new swapchain and goes on drawing: the menu
    // stays centred.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            // Asked again while the client's own return to 1000 x 800 may still be on its way.
            if (x.windowSize(*window) != std::make_pair(640, 480)) x.resize(*window, 640, 480);
            pixels = x.screenshot(*window, width, height);
            return width == 640 && near(at(pixels, width, 20, 20), background) &&
                   near(at(pixels, width, 320 - 110, 300), {94, 98, 114});
        },
        startTimeout));
    test::XSession::writePng(artefactDir / "client-resized-640x480.png", pixels, width, height);

    // Escape on a menu is the menu's: the client goes on.
    x.pressKey(*window, XK_Escape);
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(client.running());

    x.requestClose(*window);
    EXPECT_EQ(client.waitForExit(startTimeout), 0) << log();
    EXPECT_EQ(errorLines(), std::vector<std::string>{}) << log();
    EXPECT_TRUE(logHas("Enabling Vulkan validation layers."));
    EXPECT_TRUE(logHas("Ranking physical devices..."));
    EXPECT_TRUE(logHas("llvmpipe (")) << log();
    EXPECT_TRUE(logHas(") -> 201")) << "a CPU device whose graphics queue presents scores 201\n" << log();
    EXPECT_TRUE(logHas("Using device 'llvmpipe (")) << log();
    EXPECT_TRUE(logHas("Preloading complete."));
    EXPECT_FALSE(logHas("[WARN] [Vulkan]")) << log();
}

TEST_F(ClientWindowTest, MissingValidationLayerIsReportedAndTheClientRunsWithout) {
    test::writeFile(dir.path() / "kettlebrim-client.conf", "validationLayers=on\n");
    test::TempDir noLayers;
    auto env = environment();
    env["VK_LAYER_PATH"] = noLayers.path().string();
    test::BackgroundProcess client(KB_CLIENT_BINARY, dir.path(), env, dir.path() / "output.txt");

    std::optional<test::Window> window = x.findWindow("Kettlebrim 0.0.0", startTimeout);
    ASSERT_TRUE(window) << test::readFile(dir.path() / "output.txt");
    ASSERT_TRUE(test::waitUntil(
        [&] {
            int width = 0, height = 0;
            std::vector<Rgb> pixels = x.screenshot(*window, width, height);
            return mainMenuShown(pixels, width);
        },
        startTimeout));
    x.requestClose(*window);
    EXPECT_EQ(client.waitForExit(startTimeout), 0) << log();
    ASSERT_EQ(errorLines().size(), 1u) << log();
    EXPECT_NE(errorLines()[0].find("validation layer is not installed"), std::string::npos);
}

TEST(ClientWithoutDisplay, ExitsWithOneAfterTheStartupStepsOnly) {
    test::TempDir dir;
    test::BackgroundProcess client(
        KB_CLIENT_BINARY, dir.path(),
        {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}},
        dir.path() / "output.txt");
    EXPECT_EQ(client.waitForExit(startTimeout), 1);
    std::vector<std::string> logLines = test::lines(test::readFile(dir.path() / "kettlebrim-client.log"));
    ASSERT_FALSE(logLines.empty());
    EXPECT_EQ(logLines.front(), "[Kettlebrim] [INFO] Build version: 0.0.0");
    // Configuration, worker pool and registries log; nothing of a window,
    // Vulkan or a screen does.
    for (const std::string& line : logLines) {
        EXPECT_EQ(line.find("Vulkan"), std::string::npos) << line;
        EXPECT_EQ(line.find("Ranking"), std::string::npos) << line;
        EXPECT_EQ(line.find("Preloading"), std::string::npos) << line;
    }
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "kettlebrim-client.conf"));
    EXPECT_NE(test::readFile(dir.path() / "output.txt").find("cannot open a window"), std::string::npos);
}

}  // namespace
