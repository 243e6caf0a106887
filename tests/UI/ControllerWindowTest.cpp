// The inventory and machine windows as widget trees: what each shows, that
// its buttons send their commands, and that a window whose controller was
// deleted by the other side neither draws nor sends.
#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>

#include <glm/common.hpp>
#include <gtest/gtest.h>

#include "Controller/HearthControllers.h"
#include "Controller/InventoryController.h"
#include "Item/BlockItem.h"
#include "Machine/MGrindingBowl.h"
#include "RecordingPainter.h"
#include "TestWorlds.h"
#include "UI/ControllerWindows.h"
#include "UI/ItemSlot.h"
#include "UI/PanningCenter.h"
#include "AssetMaterialSizes.h"
#include "GameWorld.h"
#include "World/Player.h"

namespace {

constexpr glm::ivec2 screen{480, 270};       // a 1920 x 1080 window
constexpr glm::ivec2 smallScreen{250, 200};  // the client's 1000 x 800 window

// What a drawing call shows of itself: its rectangle, cut to its viewport.
glm::ivec4 shownPart(const PaintOp& op) {
    const glm::ivec4 r = op.onScreen();
    const glm::ivec2 low = glm::max(glm::ivec2(r.x, r.y), op.viewport.origin);
    const glm::ivec2 high = glm::min(glm::ivec2(r.x + r.z, r.y + r.w), op.viewport.origin + op.viewport.size);
    return {low, high - low};
}

bool onScreen(const glm::ivec4& r, glm::ivec2 screenSize) {
    return r.x >= 0 && r.y >= 0 && r.x + r.z <= screenSize.x && r.y + r.w <= screenSize.y;
}

// Draws the view on a small screen with the pointer at every height and
// returns what no pointer position shows whole: a call is
// known by its kind, text, size and position within the window's framed
// part, which pans (the calls taller than the screen, backgrounds, are left
// out). Empty when everything can be seen.
std::vector<std::string> unreachable(Widget& view) {
    auto& window = dynamic_cast<Layout&>(*dynamic_cast<Layout&>(view).getChildren().front().widget);
    const Layout::Child* panned = nullptr;
    for (const Layout::Child& child : window.getChildren())
        if (dynamic_cast<PanningCenter*>(child.widget)) panned = &child;
    std::set<std::string> drawn, shown;
    for (int pointerY = 0; pointerY < smallScreen.y; ++pointerY) {
        RecordingPainter painter(smallScreen);
        view.onResize(smallScreen);
        view.onMouseMoved({smallScreen.x - 1, pointerY});
        view.draw(painter);
        const int pan = panned ? dynamic_cast<Layout&>(*panned->widget).getChildren().front().position.y : 0;
        for (const PaintOp& op : painter.ops) {
            const glm::ivec4 part = shownPart(op);
            if (part.w > smallScreen.y) continue;
            std::ostringstream key;
            key << int(op.kind) << " '" << op.text << "' " << part.z << "x" << part.w << " at " << part.x << ","
                << part.y - pan;
            drawn.insert(key.str());
            if (onScreen(part, smallScreen)) shown.insert(key.str());
        }
    }
    std::vector<std::string> missing;
    std::set_difference(drawn.begin(), drawn.end(), shown.begin(), shown.end(), std::back_inserter(missing));
    return missing;
}

// A single-player world: what the player sends comes back to it at once.
class LoopbackWorld : public test::TestLocalWorld {
public:
    using TestLocalWorld::TestLocalWorld;
    void sendMessageToEntity(uint64_t id, const uint8_t* data, uint64_t length) override {
        deliverEntityMessage(id, data, length);
    }
};

class ControllerWindows : public ::testing::Test {
protected:
    // Draws the view at the test screen's size.
    RecordingPainter draw(Widget& view) {
        RecordingPainter painter(screen);
        view.onResize(screen);
        view.draw(painter);
        return painter;
    }

    static bool has(const std::vector<std::string>& texts, const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    // Presses the button whose text is drawn at `label`.
    static void press(Widget& root, const RecordingPainter& painter, const std::string& label) {
        for (const PaintOp& op : painter.of(PaintOp::Kind::Text)) {
            if (op.text != label) continue;
            root.onMouseMoved(glm::ivec2(op.onScreen().x + 1, op.onScreen().y + 1));
            root.onMouseDown(1);
            root.onMouseUp(1);
            return;
        }
        ADD_FAILURE() << "no button " << label;
    }

    void openOnClient(const std::string& name) {
        Bytes message = serialize(uint32_t(Player::MessageType::OpenController), name);
        clientPlayer->onMessage(message.data(), message.size());
    }

    // The types of the messages the client's player sent since the last call.
    std::vector<uint32_t> sentTypes() {
        std::vector<uint32_t> types;
        for (const auto& message : client.outbox) types.push_back(message.type());
        client.outbox.clear();
        return types;
    }

    test::GameRegistered content;
    GuiMaterials materials;
    test::ClientTestWorld client;
    std::shared_ptr<Player> clientPlayer = std::make_shared<Player>(client, "main:player", 1, "alice");
};

TEST_F(ControllerWindows, EveryWindowShowsItsTitleAndFitsTheDefaultWindow) {
    AssetMaterialSizes realSizes;  // the font and icons the client draws with
    const std::pair<const char*, const char*> windows[] = {
        {"main:PlayerInventoryController", "Manual Construction"},
        {"main:ConstructionTableController", "Construction Table"},
        {"main:CrateController", "Crate"},
        {"main:StonePotController", "Stone Pot"},
        {"main:BarrelController", "Barrel"},
        {"main:GrindingBowlController", "Grinding bowl"},
        {"main:PumpController", "Pump"},
        {"main:SteamGeneratorController", "Steam generator"},
        {"main:ChemicalReactorController", "Chemical reactor"},
        {"main:EngineeringTableController", "Engineering table"},
        {"main:AccumulatorController", "Accumulator"},
        {"main:OilRefineryController", "Oil refinery"},
        {"main:CombustionGeneratorController", "Combustion generator"},
        {"main:ItemProcessorController:main:macerator", "Macerator"},
        {"main:ItemProcessorController:main:electricFurnace", "Electric furnace"},
    };
    for (const auto& [name, title] : windows) {
        openOnClient(name);
        ASSERT_NE(clientPlayer->controller, nullptr) << name;
        ControllerView view(clientPlayer);
        // Nothing is cut off on the client's default window; the framed part
        // may pan there, so everything has to be in view at some position.
        const glm::ivec2 min = view.getMinSize();
        EXPECT_LE(min.x, smallScreen.x) << name;
        EXPECT_LE(min.y, smallScreen.y) << name;
        EXPECT_EQ(unreachable(view), std::vector<std::string>{}) << name;
        // Full screen at 1920 x 1080 the whole window shows at once.
        view.onMouseMoved({0, 0});
        RecordingPainter painter = draw(view);
        EXPECT_TRUE(has(painter.texts(), title)) << name;
        if (std::string(name) != "main:PumpController") {
            EXPECT_TRUE(has(painter.texts(), "Inventory")) << name;
        }
        for (const PaintOp& op : painter.ops) EXPECT_TRUE(onScreen(shownPart(op), screen)) << name << " " << op.text;
    }
}

TEST_F(ControllerWindows, TheRecipeBookCraftsInSinglePlayer) {
    test::TempDir dir;
    LoopbackWorld world(dir.path().string());
    auto player = std::make_shared<Player>(world, "main:player", world.allocEntityId(), "");
    world.entities[player->id] = player;
    player->inventory[0] = blockRegistry.getBlockByName("main:planks")->toItemStack(1);
    player->onOpenInventory();
    ASSERT_NE(dynamic_cast<InventoryController*>(player->controller.get()), nullptr);
    {
        ControllerView view(player);
        RecordingPainter painter = draw(view);
        // The first page: level-0 recipes with "+" between two inputs.
        EXPECT_TRUE(has(painter.texts(), "+"));
        EXPECT_TRUE(has(painter.texts(), "Page 1/2"));
        // The sixth row's button: 64 sticks from a plank.
        const auto buttons = painter.of(PaintOp::Kind::Text);
        std::vector<PaintOp> presses;
        std::copy_if(buttons.begin(), buttons.end(), std::back_inserter(presses),
                     [](const PaintOp& op) { return op.text == ">>"; });
        ASSERT_EQ(presses.size(), 8u);
        view.onMouseMoved(glm::ivec2(presses[5].onScreen().x + 1, presses[5].onScreen().y + 1));
        view.onMouseDown(1);
        view.onMouseUp(1);
        EXPECT_EQ(player->inventory[0].getCount(), 64);
    }
    EXPECT_EQ(player->controller, nullptr);  // closed with its view
    world.entities.clear();
}

TEST_F(ControllerWindows, TheGrindButtonSendsGrind) {
    openOnClient("main:GrindingBowlController");
    ControllerView view(clientPlayer);
    RecordingPainter painter = draw(view);
    sentTypes();
    press(view, painter, "Grind");
    EXPECT_EQ(sentTypes(), std::vector<uint32_t>{uint32_t(Player::MessageType::ControllerCall)});
}

TEST_F(ControllerWindows, AWindowWhoseControllerWasDeletedNeitherDrawsNorSends) {
    openOnClient("main:GrindingBowlController");
    auto view = std::make_unique<ControllerView>(clientPlayer);
    RecordingPainter before = draw(*view);
    EXPECT_TRUE(view->isCurrent());
    // The server closes the window (message 5), then opens another (4).
    Bytes close = serialize(uint32_t(Player::MessageType::CloseController));
    clientPlayer->onMessage(close.data(), close.size());
    EXPECT_FALSE(view->isCurrent());
    RecordingPainter after = draw(*view);
    EXPECT_TRUE(after.ops.empty());
    sentTypes();
    press(*view, before, "Grind");
    EXPECT_TRUE(sentTypes().empty());
    openOnClient("main:CrateController");
    view.reset();  // must not close the crate, which it never showed
    EXPECT_NE(clientPlayer->controller, nullptr);
    EXPECT_TRUE(sentTypes().empty());
    // A view of the crate closes it, and tells the server.
    { ControllerView crate(clientPlayer); }
    EXPECT_EQ(clientPlayer->controller, nullptr);
    EXPECT_EQ(sentTypes(), std::vector<uint32_t>{uint32_t(Player::MessageType::CloseController)});
}

}  // namespace
