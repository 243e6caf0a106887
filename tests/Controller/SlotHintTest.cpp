// What the machine windows frame and say about the stacks their slots show.
#include <functional>

#include <gtest/gtest.h>

#include "Controller/ChemicalReactorController.h"
#include "Controller/ControllerRegistry.h"
#include "Controller/HearthControllers.h"
#include "Controller/ItemProcessorController.h"
#include "Controller/PowerControllers.h"
#include "Controller/StorageControllers.h"
#include "ControllerFixture.h"
#include "Item/Battery.h"
#include "Item/Capsule.h"
#include "Presentation/ToolTip.h"

using test::stackOf;

namespace {

// Builds a large tin capsule and, unless `fluid` is empty, pushes 1000 of that fluid into the
// stack itself, so the cases can show an empty capsule as well as filled ones.
ItemStack capsuleOf(const std::string& fluid) {
    ItemStack stack = stackOf("main:capsuleLargeTin");
    if (!fluid.empty()) dynamic_cast<const Capsule*>(stack.getItem())->pushFluid(stack, fluid, 1000);
    return stack;
}

// Frame colours the cases expect; `none` (all zeros) is what a slot with no frame returns.
const glm::vec4 none{0, 0, 0, 0};
// Taken from InventoryController rather than written out, so these cases follow that constant if
// it changes.
const glm::vec4 recharge = InventoryController::rechargeHighlightColor;
const glm::vec4 yellow{1, 1, 0, 1};
const glm::vec4 cyan{0, 1, 1, 1};

// Returns only the lines the window adds for this slot and stack, because the ToolTip starts with
// no lines.
std::vector<ToolTip::Line> linesOf(InventoryController& window, int slot, const ItemStack& stack) {
    ToolTip tip;
    window.getExtraToolTipLines(slot, stack, tip);
    return tip.lines;
}

}  // namespace

TEST(SlotHints, FramesOfEachWindow) {
    test::WindowSession session(test::Mode::Split);
    // Wraps the registry's result in a shared_ptr, so each case's window is destroyed when its
    // loop pass ends.
    auto window = [&](const char* name) {
        return std::shared_ptr<Controller>(controllerRegistry.createController(&session.client(), name));
    };
    // One row per check: the window's registry name, a slot number, the stack shown there and the
    // frame colour expected.
    struct Case {
        const char* controller;
        int slot;
        ItemStack stack;
        glm::vec4 frame;
    };
    // The same stack gets different frames by slot (ore in the bowl's slot 5 is framed, in slot
    // 100 it is not), so the frame depends on slot and stack together. Capsules are told apart by
    // their fluid: the generator frames a petrol capsule but not an empty or water one, while the
    // refinery frames oil in its own colour and an empty capsule yellow.
    const Case cases[] = {
        {"main:AccumulatorController", 100, ItemStack(), recharge},
        {"main:AccumulatorController", 5, stackOf("main:battery"), recharge},
        {"main:AccumulatorController", 5, stackOf("main:stick"), none},
        {"main:BarrelController", 100, ItemStack(), none},
        {"main:GrindingBowlController", 5, stackOf("main:diamondOreX"), GrindingBowlController::grindingBowlHighlightColor},
        {"main:GrindingBowlController", 100, stackOf("main:diamondOreX"), none},
        {"main:StonePotController", 5, stackOf("main:charcoal"), PotController::potHighlightColor},
        {"main:StonePotController", 101, stackOf("main:charcoal"), none},
        {"main:ItemProcessorController:main:macerator", 100, ItemStack(), yellow},
        {"main:ItemProcessorController:main:macerator", 101, ItemStack(), none},
        {"main:ItemProcessorController:main:macerator", 102, ItemStack(), recharge},
        {"main:ItemProcessorController:main:macerator", 106, ItemStack(), cyan},
        {"main:ItemProcessorController:main:macerator", 5, stackOf("main:diamondOreX"), yellow},
        {"main:ItemProcessorController:main:macerator", 5, stackOf("main:speedUpgrade"), cyan},
        {"main:ItemProcessorController:main:macerator", 5, stackOf("main:battery"), none},
        {"main:CombustionGeneratorController", 100, ItemStack(), yellow},
        {"main:CombustionGeneratorController", 101, ItemStack(), recharge},
        {"main:CombustionGeneratorController", 5, capsuleOf("main:petrol"), yellow},
        {"main:CombustionGeneratorController", 5, capsuleOf(""), none},
        {"main:CombustionGeneratorController", 5, capsuleOf("main:water"), none},
        {"main:CombustionGeneratorController", 5, stackOf("main:battery"), recharge},
        {"main:OilRefineryController", 100, ItemStack(), OilRefineryController::oilHighlightColor},
        {"main:OilRefineryController", 5, capsuleOf("main:oil"), OilRefineryController::oilHighlightColor},
        {"main:OilRefineryController", 5, capsuleOf(""), yellow},
        {"main:OilRefineryController", 5, capsuleOf("main:water"), none},
        {"main:ChemicalReactorController", 5, stackOf("main:coil"), ChemicalReactorController::reactorHighlightColor},
        {"main:ChemicalReactorController", 105, stackOf("main:coil"), none},
    };
    // A fresh window for every row, so nothing one row does to a window reaches the next.
    for (const Case& c : cases) {
        auto made = window(c.controller);
        auto* inventory = dynamic_cast<InventoryController*>(made.get());
        // ASSERT ends the test here, since the window is dereferenced on the next line.
        ASSERT_NE(inventory, nullptr) << c.controller;
        // The message names controller, slot and stack so a failing row can be found among the
        // others.
        EXPECT_EQ(inventory->getSlotHighlight(c.slot, c.stack), c.frame)
            << c.controller << " slot " << c.slot << " " << test::describe(c.stack);
    }
}

TEST(SlotHints, ToolTipLines) {
    test::WindowSession session(test::Mode::Split);
    // Takes the registry's object out of its owner and holds it typed as InventoryController,
    // which linesOf needs.
    auto make = [&](const char* name) {
        return std::unique_ptr<InventoryController>(dynamic_cast<InventoryController*>(
            controllerRegistry.createController(&session.client(), name).release()));
    };
    auto bowl = make("main:GrindingBowlController");
    auto lines = linesOf(*bowl, 5, stackOf("main:diamondOreX"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "Grinds to 1 Diamond");
    // The same ore shown in slot 100 gets no line at all.
    EXPECT_TRUE(linesOf(*bowl, 100, stackOf("main:diamondOreX")).empty());

    auto macerator = make("main:ItemProcessorController:main:macerator");
    lines = linesOf(*macerator, 103, stackOf("main:speedUpgrade"));
    ASSERT_EQ(lines.size(), 2u);
    // Equality of lines compares colour as well as text, so these two lines check both.
    EXPECT_EQ(lines[0], (ToolTip::Line{"+4 speed", {0, 1, 0, 1}}));
    EXPECT_EQ(lines[1], (ToolTip::Line{"+0 efficiency", {0.2176f, 0.2176f, 0.2176f, 0.5f}}));
    lines = linesOf(*macerator, 5, stackOf("main:diamondOreX"));
    ASSERT_EQ(lines.size(), 1u);
    // The macerator gives 2 Diamond for the ore that the bowl grinds to 1, so each window reports
    // its own recipe.
    EXPECT_EQ(lines[0].text, "Macerates to 2 Diamond");
    auto furnace = make("main:ItemProcessorController:main:electricFurnace");
    lines = linesOf(*furnace, 5, stackOf("main:ironDust"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "Smelts to 1 Iron Ingot");

    auto reactor = make("main:ChemicalReactorController");
    lines = linesOf(*reactor, 120, stackOf("main:coil"));
    ASSERT_EQ(lines.size(), 3u);  // three lines, each ended by a newline: no empty fourth
    EXPECT_EQ(lines[2].text, "Drains 1 J/t per coil.");

    auto pot = make("main:StonePotController");
    lines = linesOf(*pot, 101, stackOf("main:charcoal"));
    ASSERT_FALSE(lines.empty());
    // rfind with position 0 matches only at the start: the last line must begin with "Fuel: ".
    EXPECT_EQ(lines.back().text.rfind("Fuel: ", 0), 0u);
    EXPECT_EQ(lines.back().color, PotController::fuelInfoColor);
}
