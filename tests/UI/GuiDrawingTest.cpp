// The GUI drawing calls on a real window (a private X server, the software
// Vulkan driver): a test screen of rectangles, an image, a line of text and
// clipped children, checked by the colours of its pixels.
#include <cmath>
#include <cstdlib>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "WindowFixture.h"
#include "Block/BlockRegistry.h"
#include "Graphics/AssetLoading.h"
#include "Graphics/GraphicsContext.h"
#include "Presentation/Material.h"
#include "Graphics/MaterialTextures.h"
#include "Graphics/Vk/Buffer.h"
#include "Graphics/Vk/Command.h"
#include "Graphics/Vk/Pipeline.h"
#include "TestSupport.h"
#include "UI/Display.h"
#include "UI/WidgetDisplay.h"
#include "RecordingPainter.h"
#include "WidgetGallery.h"
#include "World/GameContent.h"
#include "World/Fluid.h"

namespace {

using test::Rgb;

// Virtual pixels are 4 x 4 window pixels; the window is 1000 x 800.
class TestScreen : public Display {
public:
    void update() override {}
    void draw(GraphicsContext& gc) override {
        gc.clearGui({0, 0, 0, 1});
        gc.beginGui();
        GraphicsContext::color = {1, 0, 0, 1};
        gc.drawRect(10, 10, 20, 10);
        GraphicsContext::color = {1, 1, 1, 1};
        gc.drawMaterial(Material::button, 40, 10);
        // The hovered state stretched to twice its size.
        gc.drawMaterial(Material::button, 0, 13, 48, 13, 100, 10, 96, 26);
        GraphicsContext::color = {0, 1, 0, 1};
        gc.drawText(Material::fntGenericText, 10, 60, "Hi\nHi", false);

        // A child clipped to 30 x 20 at (100, 100): a large rectangle fills only that.
        gc.pushViewport();
        gc.clipViewport({100, 100}, {30, 20});
        GraphicsContext::color = {1, 1, 0, 1};
        gc.drawRect(-50, -50, 200, 200);
        gc.popViewport();

        // A child clipped away entirely: nothing inside is drawn, not even
        // a quad record pushed directly.
        gc.pushViewport();
        gc.clipViewport({200, 0}, {0, 10});
        GraphicsContext::color = {1, 0, 1, 1};
        gc.drawRect(0, 0, 250, 200);
        gc.cmdbuf().bindDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, gc.guiPipeline(), 0,
                                      *MaterialTextures::descriptorSet(Material::white));
        GraphicsContext::GuiRectInfo whole;
        whole.rectMatrix = {2, 2, -1, -1};
        whole.texMatrix = {1, 1, 0, 0};
        whole.color = {1, 0, 1, 1};
        gc.drawGuiRect(whole);
        gc.popViewport();
        gc.endGui();
    }
};

// The 8-bit sRGB value a linear colour reaches the window as.
int srgbByte(float linear) {
    const float c = linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1 / 2.4f) - 0.055f;
    return int(std::lround(c * 255));
}

bool near(Rgb a, Rgb b) { return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3; }

class GuiDrawing : public test::InProcessWindow {};

TEST_F(GuiDrawing, RectanglesImagesTextAndClippingLandOnTheirPixels) {
    std::vector<Rgb> pixels;
    int width = 0, height = 0;
    {
        GraphicsContext context;
        std::atomic<unsigned> loaded{0};
        MaterialTextures::load(Material::button, loaded);
        MaterialTextures::load(Material::fntGenericText, loaded);
        ASSERT_TRUE(test::waitUntil(
            [&] {
                context.drawFrame();
                return loaded.load() == 2;
            },
            std::chrono::seconds(60)));
        Display::m_currentDisplay = std::make_shared<TestScreen>();
        std::optional<test::Window> window = x.findWindow("Kettlebrim 0.0.0", std::chrono::seconds(60));
        ASSERT_TRUE(window);
        ASSERT_TRUE(test::waitUntil(
            [&] {
                context.drawFrame();
                pixels = x.screenshot(*window, width, height);
                return width == 1000 && near(pixels[size_t(60) * width + 60], {255, 0, 0});
            },
            std::chrono::seconds(60)));
        Display::m_currentDisplay.reset();
    }
    test::XSession::writePng(std::filesystem::path(KB_ARTEFACT_DIR) / "gui-drawing.png", pixels, width, height);
    auto at = [&](int wx, int wy) { return pixels[size_t(wy) * width + wx]; };
    struct Expect {
        const char* what;
        int x, y;
        Rgb colour;
    };
    const Expect expected[] = {
        {"red rectangle", 42, 42, {255, 0, 0}},
        {"right of the rectangle", 122, 60, {0, 0, 0}},
        {"button image, inside", 160 + 10 * 4 + 2, 40 + 6 * 4 + 2, {94, 98, 114}},
        {"button image, ink border", 160 + 20 * 4 + 2, 40 + 2, {20, 16, 24}},
        {"stretched hovered button, 2 x 2 per texel", 400 + 20 * 8 + 4, 40 + 6 * 8 + 4, {96, 124, 164}},
        {"'H' of the first line", 40 + 4 + 2, 240 + 4 + 2, {0, 244, 0}},
        {"inside the 'H'", 40 + 8 + 2, 240 + 4 + 2, {0, 0, 0}},
        {"'H' of the second line, 8 rows lower", 40 + 4 + 2, 240 + 32 + 4 + 2, {0, 244, 0}},
        {"'i' after 'H', 6 columns on", 40 + 24 + 12 + 2, 240 + 12 + 2, {0, 244, 0}},
        {"clipped child, inside", 402, 402, {255, 255, 0}},
        {"clipped child, right of its clip", 522, 440, {0, 0, 0}},
        {"clipped child, below its clip", 440, 482, {0, 0, 0}},
        {"clipped child, left of its clip", 398, 440, {0, 0, 0}},
        {"where an empty viewport would have drawn", 900, 700, {0, 0, 0}},
    };
    for (const Expect& e : expected) {
        const Rgb got = at(e.x, e.y);
        EXPECT_TRUE(near(got, e.colour)) << e.what << " at (" << e.x << ", " << e.y << "): " << got.r << ", " << got.g
                                         << ", " << got.b;
    }
}

// The atlas goes up as four layers, its normals stored linearly; an item
// image has one texture and its set still binds all four slots.
TEST_F(GuiDrawing, TheAtlasUploadsFourLayersWithLinearNormals) {
    fluidRegistry.registerAllFluids();
    blockRegistry.registerAllBlocks();
    setenv("KETTLEBRIM_ATLAS_DUMP", "atlas.png", 1);
    GraphicsContext context;
    std::vector<AssetLoadingTask> tasks;
    appendAtlasTasks(blockRegistry, tasks);
    std::atomic<unsigned> progress{0};
    for (AssetLoadingTask& task : tasks) task(progress);
    MaterialTextures::load(Material::ironIngot, progress);
    ASSERT_TRUE(test::waitUntil(
        [&] {
            context.drawFrame();
            return progress.load() == tasks.size() + 1;
        },
        std::chrono::seconds(60)));
    EXPECT_TRUE(std::filesystem::exists("atlas.png"));

    const Material& atlas = blockAtlasMaterial();
    EXPECT_EQ(atlas.width(), 256);
    ASSERT_TRUE(atlas.textures);
    ASSERT_EQ(atlas.textures->components.size(), 4u);
    const VkFormat formats[4] = {VK_FORMAT_R8G8B8A8_SRGB, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_SRGB,
                                 VK_FORMAT_R8G8B8A8_SRGB};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(atlas.textures->components[size_t(i)].image->getFormat(), formats[i]) << "layer " << i;
        EXPECT_EQ(atlas.textures->components[size_t(i)].staging, nullptr) << "staging kept after the upload";
    }
    EXPECT_NE(MaterialTextures::descriptorSet(atlas), nullptr);
    ASSERT_TRUE(Material::ironIngot.textures);
    EXPECT_EQ(Material::ironIngot.textures->components.size(), 1u);
    EXPECT_EQ(Material::ironIngot.width(), 8);
    EXPECT_NE(MaterialTextures::descriptorSet(Material::ironIngot), nullptr);
}

// The gallery of every widget on a real frame, the mouse resting on the
// info icon so its tool tip shows: the screenshot a person looks at.
TEST_F(GuiDrawing, EveryWidgetOnAScreenWithCursorAndToolTip) {
    GameContent content;
    std::vector<Rgb> pixels;
    int width = 0, height = 0;
    {
        GraphicsContext context;
        std::vector<AssetLoadingTask> tasks;
        appendMaterialTasks(tasks);
        appendAtlasTasks(blockRegistry, tasks);
        test::loadAssets(context, std::move(tasks));

        // Where the info icon lands on a 250 x 200 GUI, from a recorded frame.
        WidgetGallery gallery(blockAtlasMaterial());
        RecordingPainter recorder({250, 200});
        gallery.root().onResize({250, 200});
        gallery.root().draw(recorder);
        glm::ivec2 icon{-1, -1};
        for (const PaintOp& op : recorder.ops)
            if (op.material == &Material::infoIcon) {
                icon = {op.onScreen().x, op.onScreen().y};
                break;  // the title row's; a tab shows the same icon
            }
        ASSERT_NE(icon, glm::ivec2(-1, -1));

        auto screen = std::make_shared<WidgetDisplay>();
        screen->setWidget(gallery.releaseRoot());
        Display::m_currentDisplay = screen;
        std::optional<test::Window> window = x.findWindow("Kettlebrim 0.0.0", std::chrono::seconds(60));
        ASSERT_TRUE(window);

        // The pointer rests on the icon.
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.x = 4 * icon.x + 6;
        motion.motion.y = 4 * icon.y + 6;
        SDL_WarpMouseInWindow(context.getWindow(), motion.motion.x, motion.motion.y);
        screen->onEvent(motion);
        ASSERT_TRUE(test::waitUntil(
            [&] {
                SDL_PumpEvents();
                context.drawFrame();
                pixels = x.screenshot(*window, width, height);
                // The tool tip's white frame right of and below the pointer.
                return width == 1000 && near(pixels[size_t(motion.motion.y + 40) * width + motion.motion.x + 32],
                                             {255, 255, 255});
            },
            std::chrono::seconds(60)));
        test::XSession::writePng(std::filesystem::path(KB_ARTEFACT_DIR) / "widget-gallery.png", pixels, width,
                                 height);
        // What the recorded frame put at a few places, now on the window: the
        // frame's colour in the corner and the black inside of the name field.
        auto at = [&](glm::ivec2 p) { return pixels[size_t(p.y) * width + p.x]; };
        const glm::vec4 frame = recorder.ops.front().color;
        const Rgb frameColour{srgbByte(frame.r), srgbByte(frame.g), srgbByte(frame.b)};
        EXPECT_TRUE(near(at({999, 799}), frameColour));
        glm::ivec2 nameField{-1, -1};
        for (const PaintOp& op : recorder.ops)
            if (op.kind == PaintOp::Kind::Text && op.text == "Ada") nameField = {op.onScreen().x, op.onScreen().y};
        EXPECT_TRUE(near(at(4 * nameField + glm::ivec2(-2, 2)), {0, 0, 0}));
        Display::m_currentDisplay.reset();
        screen.reset();
    }
}

}  // namespace
