// The real client on a private X server with the software Vulkan driver.
#include <X11/keysym.h>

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
    std::map<std::string, std::optional<std::string>> environment() {
        return {{"DISPLAY", x.displayName()},
                {"WAYLAND_DISPLAY", std::nullopt},
                {"SDL_VIDEODRIVER", std::nullopt},
                {"ALSOFT_DRIVERS", "null"}};
    }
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

// The loading screen's progress bar in a 1000 x 800 window: 64 x 4 virtual
// pixels at (W / 2 - 32, 3H / 4 - 2), full and green.
bool barShown(const std::vector<Rgb>& pixels, int width) {
    if (width != 1000) return false;
    Rgb left = at(pixels, width, 500 - 120, 600), right = at(pixels, width, 500 + 120, 600);
    return left.g > 200 && left.r < 100 && right.g > 200 && right.r < 100;
}

TEST_F(ClientWindowTest, OpensDrawsTogglesFullScreenResizesAndQuitsCleanlyOnClose) {
    test::writeFile(dir.path() / "kettlebrim-client.conf", "validationLayers=on\n");
    test::BackgroundProcess client(KB_CLIENT_BINARY, dir.path(), environment(), dir.path() / "output.txt");

    std::optional<test::Window> window = x.findWindow("Kettlebrim 0.0.0", startTimeout);
    ASSERT_TRUE(window) << test::readFile(dir.path() / "output.txt");
    EXPECT_EQ(x.windowSize(*window), std::make_pair(1000, 800));

    // The loading screen: black, the game icon in the middle (256 x 256
    // window pixels: a dark outline, green grass over brown soil) and the
    // progress bar, full because nothing is left to load.
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            pixels = x.screenshot(*window, width, height);
            return barShown(pixels, width);
        },
        startTimeout));
    test::XSession::writePng(artefactDir / "client-loading-screen.png", pixels, width, height);
    auto windowPixel = [&](int wx, int wy) { return at(pixels, width, wx, wy); };
    EXPECT_TRUE(near(windowPixel(20, 20), {0, 0, 0}));
    EXPECT_TRUE(near(windowPixel(500 - 128 + 2, 400 - 128 + 2), {0x1c, 0x16, 0x12}));  // outline
    EXPECT_TRUE(near(windowPixel(500, 400 - 128 + 40), {0x4a, 0x94, 0x2c}) ||
                near(windowPixel(500, 400 - 128 + 40), {0x6c, 0xb8, 0x3e}));            // grass
    Rgb soil = windowPixel(500 - 60, 400 + 60);
    EXPECT_TRUE(near(soil, {0x8a, 0x5c, 0x38}) || near(soil, {0x5a, 0x3c, 0x24}));       // soil
    // The bar: 64 x 4 virtual pixels at (W / 2 - 32, 3H / 4 - 2), green.
    Rgb bar = windowPixel(500, 600);
    EXPECT_GT(bar.g, 200);
    EXPECT_LT(bar.r, 100);
    EXPECT_TRUE(near(windowPixel(500, 620), {0, 0, 0}));

    // F11 fills the screen; F11 again returns to 1000 x 800.
    x.pressKey(*window, XK_F11);
    EXPECT_TRUE(test::waitUntil([&] { return x.windowSize(*window) == std::make_pair(1280, 1024); }, 30s))
        << x.windowSize(*window).first << "x" << x.windowSize(*window).second;
    x.pressKey(*window, XK_F11);
    EXPECT_TRUE(test::waitUntil([&] { return x.windowSize(*window) == std::make_pair(1000, 800); }, 30s))
        << x.windowSize(*window).first << "x" << x.windowSize(*window).second;

    // A resized window gets a new swapchain and goes on drawing.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            // Asked again while the client's own return to 1000 x 800 may still be on its way.
            if (x.windowSize(*window) != std::make_pair(640, 480)) x.resize(*window, 640, 480);
            pixels = x.screenshot(*window, width, height);
            // The bar of a 640 x 480 window: 256 x 16 window pixels from (192, 352).
            return width == 640 && at(pixels, width, 200, 358).g > 200 && at(pixels, width, 440, 358).g > 200 &&
                   near(at(pixels, width, 20, 20), {0, 0, 0});
        },
        startTimeout));
    test::XSession::writePng(artefactDir / "client-resized-640x480.png", pixels, width, height);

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
            return barShown(pixels, width);
        },
        startTimeout));
    x.pressKey(*window, XK_Escape);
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
