// The inventory window and a machine window on a real frame (a private X
// server, the software Vulkan driver): the screenshots a person looks at,
// kept under build/test-artefacts, and a few pixels checked.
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

class WindowScreenshots : public test::InProcessWindow {
protected:
    void SetUp() override {
        InProcessWindow::SetUp();
        test::registerGame();
    }

    struct Shot {
        std::string controllerName;
        std::function<void(Controller&)> fill;  // sets what the window shows
        std::string file;
    };

    // Opens each named window on a client's player whose inventory holds a
    // few stacks and takes its screenshot on a full-screen 1280 x 1024
    // window; checks that the "Inventory" label (or the pump's title) lands
    // where the recorded frame put it.
    void shoot(const std::vector<Shot>& shots) {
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
        context.toggleFullscreen();
        for (const Shot& shot : shots) {
            SCOPED_TRACE(shot.controllerName);
            test::ClientTestWorld client;
            auto player = std::make_shared<Player>(client, "main:player", 1, "alice");
            player->inventory[0] = test::item("main:ironIngot", 37);
            player->inventory[3] = test::item("main:battery");
            player->inventory[12] = test::blockStack("main:planks", 12);
            player->inventory[25] = test::item("main:stick", 64);
            Bytes open = serialize(uint32_t(Player::MessageType::OpenController), shot.controllerName);
            player->onMessage(open.data(), open.size());
            ASSERT_NE(player->controller, nullptr);
            shot.fill(*player->controller);

            auto screen = std::make_shared<WidgetDisplay>();
            auto* view = new ControllerView(player);
            screen->setWidget(view);
            Display::m_currentDisplay = screen;
            std::vector<Rgb> pixels;
            int width = 0, height = 0;
            ASSERT_TRUE(test::waitUntil(
                [&] {
                    SDL_PumpEvents();
                    context.onResized();
                    context.drawFrame();
                    pixels = x.screenshot(*window, width, height);
                    return width == 1280 && height == 1024;
                },
                std::chrono::seconds(60)));
            // Some frames more, so the window's own frame is the one shown.
            for (int i = 0; i < 3; ++i) context.drawFrame();
            pixels = x.screenshot(*window, width, height);
            test::XSession::writePng(std::filesystem::path(KB_ARTEFACT_DIR) / shot.file, pixels, width, height);

            // The frame the view recorded at this GUI size, compared at the
            // white text of a label (the font's white is a little grey).
            RecordingPainter recorder({width / 4, height / 4});
            view->onResize({width / 4, height / 4});
            view->draw(recorder);
            const std::string title = shot.controllerName == "main:PumpController" ? "Pump" : "Inventory";
            glm::ivec2 label{-1, -1};
            for (const PaintOp& op : recorder.of(PaintOp::Kind::Text))
                if (op.text == title) label = {op.onScreen().x, op.onScreen().y};
            ASSERT_NE(label, glm::ivec2(-1, -1));
            bool textFound = false;
            for (int dy = 0; dy < 28 && !textFound; ++dy)
                for (int dx = 0; dx < 40 && !textFound; ++dx)
                    textFound = isWhitish(pixels[size_t(4 * label.y + dy) * size_t(width) + size_t(4 * label.x + dx)]);
            EXPECT_TRUE(textFound) << "no white text where \"" << title << "\" was drawn";
            Display::m_currentDisplay.reset();
            screen.reset();
        }
    }

};

// Each window in turn; the oil refinery with its tanks, buffer and switch
// filled, the others as a freshly opened window shows them.
TEST_F(WindowScreenshots, TheInventoryAndEveryMachineWindow) {
    auto asOpened = [](Controller&) {};
    std::vector<Shot> shots = {{"main:PlayerInventoryController", asOpened, "inventory-window.png"}};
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
                     "oil-refinery-window.png"});
    for (const char* name : {"ConstructionTable", "Crate", "StonePot", "Barrel", "GrindingBowl", "Pump",
                             "SteamGenerator", "ChemicalReactor", "EngineeringTable", "Accumulator",
                             "CombustionGenerator"}) {
        shots.push_back({std::string("main:") + name + "Controller", asOpened, std::string("window-") + name + ".png"});
    }
    shots.push_back({"main:ItemProcessorController:main:macerator", asOpened, "window-Macerator.png"});
    shoot(shots);
}

}  // namespace
