// Every machine window opens from its block, with the controller of its
// name, mirrors its machine's slots and state, and pushes only on change.
#include <functional>

#include <gtest/gtest.h>

#include "Controller/ChemicalReactorController.h"
#include "Controller/ControllerRegistry.h"
#include "Controller/EngineeringTableController.h"
#include "Controller/HearthControllers.h"
#include "Controller/ItemProcessorController.h"
#include "Controller/PowerControllers.h"
#include "Controller/PumpController.h"
#include "Controller/StorageControllers.h"
#include "ControllerFixture.h"
#include "Item/Battery.h"
#include "Item/Capsule.h"
#include "Machine/MChemicalReactor.h"
#include "Machine/MCombustionGenerator.h"
#include "Machine/MElectricFurnace.h"
#include "Machine/MEngineeringTable.h"
#include "Machine/MGrindingBowl.h"
#include "Machine/MMacerator.h"
#include "Machine/MOilRefinery.h"
#include "Machine/MPot.h"
#include "Machine/MPump.h"
#include "Machine/MSteamGenerator.h"
#include "Machine/MAccumulator.h"
#include "Machine/MBarrel.h"

using test::describe;
using test::Mode;
using test::stackOf;
using test::WindowSession;

namespace {

// Returns a single battery charged with the given joules through its Battery item.
ItemStack battery(int joules) {
    ItemStack stack = stackOf("main:battery");
    dynamic_cast<const Battery*>(stack.getItem())->pushEnergy(stack, joules);
    return stack;
}

// Returns a large tin capsule filled with the given amount of the named fluid.
ItemStack capsule(const std::string& fluid, int amount) {
    ItemStack stack = stackOf("main:capsuleLargeTin");
    dynamic_cast<const Capsule*>(stack.getItem())->pushFluid(stack, fluid, amount);
    return stack;
}

template <typename M>
M& as(Machine& machine) {
    // This is a reference cast, so a machine of another type throws std::bad_cast and the case
    // fails.
    return dynamic_cast<M&>(machine);
}

// Each row describes one machine block. slots is the expected bound-stack count, push is the state
// command counted by name, change is applied to the host's machine, and shows checks the client's
// window afterwards.
struct MachineCase {
    const char* block;
    const char* controllerName;
    size_t slots;
    std::function<bool(Controller*)> isRightClass;
    // An empty name means the window has no state command to count.
    const char* push;     // the state command
    int pushesOnOpen;     // pushes before anything changes
    // Null when the case applies no change.
    std::function<void(Machine&)> change;
    // Null when nothing of the change is read back.
    std::function<bool(Controller&)> shows;  // the client's window shows the change
};

template <typename T>
std::function<bool(Controller*)> is() {
    // Builds the class test for the case table; it is true only for controllers of type T.
    return [](Controller* c) { return dynamic_cast<T*>(c) != nullptr; };
}

const std::vector<MachineCase>& machineCases() {
    // The table is built once on first use and shared by every pass of the test.
    static const std::vector<MachineCase> cases = {
        {"main:accumulator", "main:AccumulatorController", 2, is<AccumulatorController>(),
         "main:AccumulatorController:updateAccumulatorState", 0,
         [](Machine& m) { as<MAccumulator>(m).setStackInSlot(0, battery(400)); },
         [](Controller& c) { return dynamic_cast<AccumulatorController&>(c).energy == 400; }},
        {"main:woodenBarrel", "main:BarrelController", 2, is<BarrelController>(),
         "main:BarrelController:updateBarrelState", 0,
         [](Machine& m) { as<MBarrel>(m).setStackInSlot(0, capsule("main:water", 1000)); },
         [](Controller& c) {
             // Both the fluid kind and the 1000 units from the capsule must show.
             auto& barrel = dynamic_cast<BarrelController&>(c);
             return barrel.fluidName == "main:water" && barrel.fluidAmount == 1000;
         }},
        {"main:crate", "main:CrateController", 60, is<CrateController>(), "", 0, nullptr, nullptr},
        {"main:grindingBowl", "main:GrindingBowlController", 2, is<GrindingBowlController>(),
         "main:GrindingBowlController:updateGrindingProgress", 0,
         [](Machine& m) {
             // Grinding once after loading the ore should show a progress of 1 in the window.
             as<MGrindingBowl>(m).setStackInSlot(0, stackOf("main:diamondOreX", 1));
             as<MGrindingBowl>(m).grind();
         },
         [](Controller& c) { return dynamic_cast<GrindingBowlController&>(c).progress == 1; }},
        {"main:ironPot", "main:IronPotController", 3, is<PotController>(), "main:PotController:updatePotState", 1,
         nullptr, [](Controller& c) {
             auto& pot = dynamic_cast<PotController&>(c);
             return pot.iron && pot.completedProgress == 900;
         }},
        {"main:combustionGenerator", "main:CombustionGeneratorController", 2, is<CombustionGeneratorController>(),
         "main:CombustionGeneratorController:updateCombustionGeneratorState", 0,
         [](Machine& m) { as<MCombustionGenerator>(m).setSwitch(true); },
         [](Controller& c) { return dynamic_cast<CombustionGeneratorController&>(c).switchedOn; }},
        {"main:oilRefinery", "main:OilRefineryController", 3, is<OilRefineryController>(),
         "main:OilRefineryController:updateRefineryState", 0,
         [](Machine& m) { as<MOilRefinery>(m).setSwitch(true); },
         [](Controller& c) { return dynamic_cast<OilRefineryController&>(c).switchedOn; }},
        {"main:steamGenerator", "main:SteamGeneratorController", 3, is<SteamGeneratorController>(),
         "main:SteamGeneratorController:updateSteamGeneratorState", 0,
         [](Machine& m) { as<MSteamGenerator>(m).setStackInSlot(1, capsule("main:water", 1000)); },
         [](Controller& c) { return dynamic_cast<SteamGeneratorController&>(c).waterLevel == 1000; }},
        {"main:engineeringTable", "main:EngineeringTableController", 37, is<EngineeringTableController>(),
         "main:EngineeringTableController:updateTableState", 1,
         [](Machine& m) { as<MEngineeringTable>(m).setRecipe(5); },
         [](Controller& c) {
             // Recipe 5 makes 64 sticks from one input stack, the same recipe the crafting tests
             // use.
             auto& table = dynamic_cast<EngineeringTableController&>(c);
             return describe(table.outputStack) == "main:stick 64" && table.inputStacks.size() == 1;
         }},
        {"main:pump", "main:PumpController", 0, is<PumpController>(), "main:PumpController:updatePumpState", 0,
         [](Machine& m) { as<MPump>(m).setSwitch(true); },
         [](Controller& c) { return dynamic_cast<PumpController&>(c).switchedOn; }},
        {"main:macerator", "main:ItemProcessorController:main:macerator", 7,
         is<ItemProcessorController<MMacerator>>(), "main:ItemProcessorController:updateProcessorState", 0,
         [](Machine& m) { as<MMacerator>(m).setStackInSlot(2, battery(300)); },
         [](Controller& c) { return dynamic_cast<ItemProcessorController<MMacerator>&>(c).energy == 300; }},
        {"main:electricFurnace", "main:ItemProcessorController:main:electricFurnace", 7,
         is<ItemProcessorController<MElectricFurnace>>(), "main:ItemProcessorController:updateProcessorState", 0,
         nullptr, nullptr},
        {"main:chemicalReactor", "main:ChemicalReactorController", 36, is<ChemicalReactorController>(),
         "main:PotController:updateReactorState", 0,
         [](Machine& m) { as<MChemicalReactor>(m).setSwitch(true); },
         [](Controller& c) { return dynamic_cast<ChemicalReactorController&>(c).switchedOn; }},
    };
    return cases;
}

size_t boundStacksOf(Controller* controller) {
    auto* inventory = dynamic_cast<InventoryController*>(controller);
    // Returns 0 when the controller is not an inventory window.
    return inventory ? inventory->getBoundStackCount() : 0;
}

}  // namespace

TEST(MachineWindows, EachOpensFromItsBlockAndPushesOnlyOnChange) {
    for (Mode mode : {Mode::SinglePlayer, Mode::Split}) {
        for (const MachineCase& c : machineCases()) {
            // Names the block and the mode in any failure inside this pass.
            SCOPED_TRACE(std::string(c.block) + (mode == Mode::Split ? ", split" : ", single player"));
            WindowSession session(mode);
            session.put(10, 8, 8, c.block);
            session.interact(10, 8, 8);
            // Both the client's window and the host's must be of the case's class; in single
            // player they are one controller.
            ASSERT_TRUE(c.isRightClass(session.client().controller.get()));
            ASSERT_TRUE(c.isRightClass(session.host().controller.get()));
            EXPECT_EQ(boundStacksOf(session.client().controller.get()), c.slots);
            // The same name makes the same class on a client.
            auto made = controllerRegistry.createController(&session.client(), c.controllerName);
            EXPECT_TRUE(c.isRightClass(made.get()));
            made.reset();
            // Three ticks let the opening settle before pushes are counted.
            session.tick(3);
            // An empty push name ends the case here, as for the crate.
            if (*c.push == 0) continue;
            // Only the pushes made on open are counted here, so an expected 0 means the window
            // sent nothing while its machine was unchanged.
            EXPECT_EQ(session.callsNamed(c.push), c.pushesOnOpen);
            if (!c.change) continue;
            std::shared_ptr<Machine> machine = session.world().getMachine(10, 8, 8);
            ASSERT_NE(machine, nullptr);
            session.callsSent().clear();
            c.change(*machine);
            // Forty ticks give the machine time to act on the change and push. At least one push
            // is required, not an exact number.
            session.tick(40);
            EXPECT_GE(session.callsNamed(c.push), 1);
            if (c.shows) {
                EXPECT_TRUE(c.shows(*session.client().controller));
            }
            // Idle again: nothing more is sent.
            session.callsSent().clear();
            // Five idle ticks must send no further push of the state command.
            session.tick(5);
            EXPECT_EQ(session.callsNamed(c.push), 0);
        }
    }
}

TEST(MachineWindows, ConstructionTableAndInventoryNames) {
    WindowSession session(Mode::Split);
    // Both pot names map to the one pot class.
    for (const char* name : {"main:StonePotController", "main:IronPotController"}) {
        EXPECT_NE(dynamic_cast<PotController*>(controllerRegistry.createController(&session.client(), name).get()),
                  nullptr);
    }
    // The plain inventory name yields no controller from the registry.
    EXPECT_EQ(controllerRegistry.createController(&session.client(), "main:InventoryController"), nullptr);
    auto table = controllerRegistry.createController(&session.client(), "main:ConstructionTableController");
    // This is a reference cast, so a controller of another class throws instead of reporting a
    // level.
    EXPECT_EQ(dynamic_cast<InventoryController&>(*table).getLevel(), ItemRecipe::Level::ConstructionTable);
    // A valid open message replaces the client's window; one with a byte
    // after the name's NUL is ignored.
    Bytes crate = serialize(uint32_t(Player::MessageType::OpenController), std::string("main:CrateController"));
    // An open message is the type, then the name with its NUL.
    session.client().onMessage(crate.data(), crate.size());
    ASSERT_NE(dynamic_cast<CrateController*>(session.client().controller.get()), nullptr);
    Bytes barrel = serialize(uint32_t(Player::MessageType::OpenController), std::string("main:BarrelController"));
    barrel.push_back(0);
    session.client().onMessage(barrel.data(), barrel.size());
    // The barrel message was ignored, so the crate window from before is still open.
    EXPECT_NE(dynamic_cast<CrateController*>(session.client().controller.get()), nullptr);
}

TEST(MachineWindows, TheEngineeringTableWindowShowsItsRecipeInSinglePlayer) {
    WindowSession session(Mode::SinglePlayer);
    session.put(10, 8, 8, "main:engineeringTable");
    session.interact(10, 8, 8);
    auto* window = session.window<EngineeringTableController>();
    ASSERT_NE(window, nullptr);
    session.tick();
    // Before any recipe is chosen the output is empty.
    EXPECT_TRUE(window->outputStack.isEmpty());
    window->setRecipe(5);
    window->setRecipe(5);  // a second choice in the same tick is not taken
    session.tick();
    EXPECT_EQ(describe(window->outputStack), "main:stick 64");
    ASSERT_EQ(window->inputStacks.size(), 1u);
    // The two calls in that tick count as a single update.
    EXPECT_EQ(window->recipeUpdateCounter, 1);
    // Inventory stacks that feed the recipe are framed.
    EXPECT_EQ(window->getSlotHighlight(3, stackOf("main:planks")), EngineeringTableController::inputHighlightColor);
    EXPECT_EQ(window->getSlotHighlight(3, stackOf("main:stone")), glm::vec4(0));
    // Index 136 shows the recharge colour even when its stack is empty.
    EXPECT_EQ(window->getSlotHighlight(136, ItemStack()), InventoryController::rechargeHighlightColor);
}
