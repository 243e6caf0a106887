// The inventory window and every machine window on a real frame (a private X
// server, the software Vulkan driver), on the client's default 1000 x 800
// window and full screen at 1920 x 1080: the screenshots a person looks at,
// kept under build/test-artefacts, and the white text of each frame checked
// where the recorded frame put it.
#include <cmath>
#include <cstdlib>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "Controller/InventoryController.h"
#include "Controller/PowerControllers.h"
#include "GameWorld.h"
#include "Graphics/AssetLoading.h"
#include "Graphics/GraphicsContext.h"
#include "Graphics/WorldDrawing.h"
#include "RecordingPainter.h"
#include "TestSupport.h"
#include "TestWorlds.h"
#include "UI/Display.h"
#include "UI/GraphicsContextPainter.h"
#include "UI/ItemSlot.h"
#include "UI/WidgetDisplay.h"
#include "WindowFixture.h"
#include "World/Player.h"

namespace {

using test::Rgb;

bool isWhitish(Rgb c) { return c.r >= 220 && c.g >= 220 && c.b >= 220; }

struct Shot {
    std::string controllerName;
    std::function<void(Controller&)> fill;  // sets what the window shows
    std::string name;                       // of the picture files
};

// The inventory and every machine window: the oil refinery with its tanks,
// buffer and switch filled, the others as a freshly opened window shows them.
std::vector<Shot> everyWindow() {
    auto asOpened = [](Controller&) {};
    std::vector<Shot> shots = {{"main:PlayerInventoryController", asOpened, "inventory-window"}};
    shots.push_back({"main:OilRefineryController",
                     [](Controller& controller) {
                         auto& refinery = dynamic_cast<OilRefineryController&>(controller);
                         refinery.switchedOn = true;
                         refinery.oil = 14000;
                         refinery.petrol = 6000;
                         refinery.storedEnergy = 650;
                         const Bytes count = serialize(uint32_t(3));
                         refinery.setBoundStackCount.dispatch(1, count.data(), count.size());
                         const Bytes slot = serialize(uint32_t(2), test::item("main:battery"));
                         refinery.updateBoundStack.dispatch(2, slot.data(), slot.size());
                     },
                     "oil-refinery-window"});
    for (const char* name : {"ConstructionTable", "Crate", "StonePot", "Barrel", "GrindingBowl", "Pump",
                             "SteamGenerator", "ChemicalReactor", "EngineeringTable", "Accumulator",
                             "CombustionGenerator"}) {
        shots.push_back({std::string("main:") + name + "Controller", asOpened, std::string("window-") + name});
    }
    shots.push_back({"main:ItemProcessorController:main:macerator", asOpened, "window-Macerator"});
    return shots;
}

class WindowScreenshots : public test::InProcessWindow {
protected:
    WindowScreenshots(int screenWidth, int screenHeight) : InProcessWindow(screenWidth, screenHeight) {}

    void SetUp() override {
        InProcessWindow::SetUp();
        test::registerGame();
    }

    // Opens each window on a client's player whose inventory holds a few
    // stacks and takes a picture of it with the pointer at each of the given
    // heights (a fraction of the window's), at its right edge, where it
    // hovers nothing: on a small window the framed part pans with it.
    void shoot(const std::vector<Shot>& shots, bool fullScreen, glm::ivec2 expectedSize,
               const std::vector<std::pair<float, std::string>>& pointers) {
        GraphicsContext context;
        // Slots draw their items' icons as the client does.
        GraphicsContextPainter::installItemIcons();
        WorldDrawing::install();
        std::vector<AssetLoadingTask> tasks;
        appendMaterialTasks(tasks);
        appendAtlasTasks(blockRegistry, tasks);
        test::loadAssets(context, std::move(tasks));
        std::optional<test::Window> window = x.findWindow("Kettlebrim 0.0.0", std::chrono::seconds(60));
        ASSERT_TRUE(window);
        if (fullScreen) context.toggleFullscreen();
        const std::string sizeName = std::to_string(expectedSize.x) + "x" + std::to_string(expectedSize.y);
        for (const Shot& shot : shots) {
            SCOPED_TRACE(shot.controllerName);
            test::ClientTestWorld client;
            auto player = std::make_shared<Player>(client, "main:player", 1, "alice");
            player->inventory[0] = test::item("main:ironIngot", 37);
            player->inventory[3] = test::item("main:battery");
            player->inventory[9] = test::item("main:stick", 5);
            player->inventory[12] = test::blockStack("main:planks", 12);
            player->inventory[25] = test::item("main:stick", 64);
            player->inventory[49] = test::item("main:coal", 17);
            Bytes open = serialize(uint32_t(Player::MessageType::OpenController), shot.controllerName);
            player->onMessage(open.data(), open.size());
            ASSERT_NE(player->controller, nullptr);
            shot.fill(*player->controller);

            auto screen = std::make_shared<WidgetDisplay>();
            auto* view = new ControllerView(player);
            screen->setWidget(view);
            Display::m_currentDisplay = screen;
            for (const auto& [height, pointerName] : pointers) {
                SCOPED_TRACE(pointerName);
                std::vector<Rgb> pixels;
                int width = 0, height_ = 0;
                ASSERT_TRUE(test::waitUntil(
                    [&] {
                        SDL_PumpEvents();
                        context.onResized();
                        context.drawFrame();
                        pixels = x.screenshot(*window, width, height_);
                        return width == expectedSize.x && height_ == expectedSize.y;
                    },
                    std::chrono::seconds(60)));
                const glm::ivec2 gui{width / 4, height_ / 4};
                const glm::ivec2 pointer{gui.x - 1, std::min(int(height * float(gui.y)), gui.y - 1)};
                SDL_WarpMouseInWindow(context.getWindow(), 4 * pointer.x, 4 * pointer.y);
                view->onMouseMoved(pointer);
                // Some frames more, so the window's own frame is the one shown.
                for (int i = 0; i < 3; ++i) {
                    SDL_PumpEvents();
                    context.drawFrame();
                }
                pixels = x.screenshot(*window, width, height_);
                std::string file = shot.name + "-" + sizeName + (pointerName.empty() ? "" : "-" + pointerName);
                test::XSession::writePng(std::filesystem::path(KB_ARTEFACT_DIR) / (file + ".png"), pixels, width,
                                         height_);

                // The frame the view recorded for this size and pointer: each
                // white text it shows whole is on the picture.
                RecordingPainter recorder(gui);
                view->onResize(gui);
                view->draw(recorder);
                int texts = 0;
                for (const PaintOp& op : recorder.of(PaintOp::Kind::Text)) {
                    const glm::ivec4 r = op.onScreen();
                    const bool blank = op.text.find_first_not_of(' ') == std::string::npos;
                    if (blank || op.color != glm::vec4(1, 1, 1, 1) || r.x < 0 || r.y < 0 || r.x + r.z > gui.x ||
                        r.y + r.w > gui.y)
                        continue;
                    ++texts;
                    bool found = false;
                    for (int py = 4 * r.y; py < 4 * (r.y + r.w) && !found; ++py)
                        for (int px = 4 * r.x; px < 4 * (r.x + r.z) && !found; ++px)
                            found = isWhitish(pixels[size_t(py) * size_t(width) + size_t(px)]);
                    EXPECT_TRUE(found) << "no white text where \"" << op.text << "\" was drawn";
                }
                EXPECT_GT(texts, 0);
            }
            Display::m_currentDisplay.reset();
            screen.reset();
        }
    }
};

// The client's window as it opens: the pictures with the pointer at the top
// and at the bottom show that panning brings every part of a window in view.
class DefaultWindowScreenshots : public WindowScreenshots {
protected:
    DefaultWindowScreenshots() : WindowScreenshots(1280, 1024) {}
};

class FullHdScreenshots : public WindowScreenshots {
protected:
    FullHdScreenshots() : WindowScreenshots(1920, 1080) {}
};

TEST_F(DefaultWindowScreenshots, TheInventoryAndEveryMachineWindow) {
    shoot(everyWindow(), false, {1000, 800}, {{0.0f, "top"}, {1.0f, "bottom"}});
}

TEST_F(FullHdScreenshots, TheInventoryAndEveryMachineWindow) {
    shoot(everyWindow(), true, {1920, 1080}, {{0.5f, ""}});
}

}  // namespace
