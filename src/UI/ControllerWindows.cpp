/*
 * Builds a controller's window as a widget tree. rightPanelOf tries dynamic_cast against each
 * machine controller type in turn and builds the matching panel, which makeInventoryWindow places
 * beside the hotbar and inventory slots. Panels bind slots, gauges and switches to the
 * controller's fields, and route button and switch actions through its command members with send.
 * Slot numbers follow one scheme across windows: 0 to 49 for the hotbar and inventory, and 100
 * upward for a machine's own slots. Every build also installs the Shift query that the inventory
 * controller uses.
 */
#include "UI/ControllerWindows.h"

#include <sstream>

#include <SDL_keyboard.h>

#include "Controller/ChemicalReactorController.h"
#include "Controller/EngineeringTableController.h"
#include "Controller/HearthControllers.h"
#include "Controller/ItemProcessorController.h"
#include "Controller/PowerControllers.h"
#include "Controller/PumpController.h"
#include "Controller/StorageControllers.h"
#include "Core/Format.h"
#include "Graphics/AssetLoading.h"
#include "Item/ItemRecipeRegistry.h"
#include "Machine/MChemicalReactor.h"
#include "Machine/MElectricFurnace.h"
#include "Machine/MMacerator.h"
#include "Presentation/Material.h"
#include "UI/Builder.h"
#include "UI/Controls.h"
#include "UI/Explorer.h"
#include "UI/Gauges.h"
#include "UI/ItemSlot.h"
#include "UI/Layout.h"
#include "UI/PanningCenter.h"
#include "UI/TabList.h"

namespace {

// Grey draws the one-pixel rules between sections; clear makes a Panel an invisible spacer of
// fixed size.
constexpr glm::vec4 grey{0.2176f, 0.2176f, 0.2176f, 1.0f};
constexpr glm::vec4 clear{0.0f, 0.0f, 0.0f, 0.0f};

// Arrows that never fill, between a recipe's inputs and its output.
const int zero = 0, one = 1;
// Unsigned versions for ProgressIndicator<unsigned>. The indicators are given live fields such as
// c.progress to read every frame, so these are named objects that last as long as the program, not
// temporaries.
const unsigned zeroU = 0, oneU = 1;

// Reads SDL's modifier state at the moment of the call; KMOD_SHIFT covers both the left and the
// right Shift key.
bool shiftDown() { return (SDL_GetModState() & KMOD_SHIFT) != 0; }

// A transparent Panel. Placed right after a layout weight, it takes the stretch and pushes what
// follows to the far edge.
Widget* spacer(int weightlessWidth = 0, int height = 0) { return new Panel({weightlessWidth, height}, clear); }
// A 1 x 1 grey Panel, used as the separator between the inventory and a right panel, or between a
// machine's sections.
Widget* rule() { return new Panel({1, 1}, grey); }
Widget* slot(InventoryController& controller, int number) { return new ItemSlot(&controller, number); }
Widget* centred(Widget* child) { return new Center(child); }

// Slots numbered first to first + count - 1, stacked top to bottom. For example, slotColumn(c, 10)
// holds 10 to 19 and slotColumn(c, 100, 6) holds 100 to 105.
Column* slotColumn(InventoryController& controller, int first, int count = 10) {
    std::list<Widget*> slots;
    for (int i = 0; i < count; ++i) slots.push_back(slot(controller, first + i));
    return new Column(slots);
}

// Inputs joined by "+", an arrow that never fills, the output.
std::list<Widget*> recipeParts(const std::vector<ItemStack>& inputs, const ItemStack& output) {
    std::list<Widget*> parts;
    // Every input but the last is followed by a "+", and the last by the arrow. Inputs {A, B} give
    // A, +, B, arrow, output: five widgets. With no inputs, only the output slot is produced.
    for (size_t i = 0; i < inputs.size(); ++i) {
        // Copied, so each slot's lambda holds its own stack instead of referring into the caller's
        // vector.
        ItemStack input = inputs[i];
        parts.push_back(new StaticItemSlot([input] { return input; }));
        parts.push_back(centred(i + 1 < inputs.size() ? static_cast<Widget*>(new Label("+"))
                                                      : new ProgressIndicator<int>(zero, one)));
    }
    parts.push_back(new StaticItemSlot([output] { return output; }));
    return parts;
}

// A recipe book row: pushed to the right edge, with a button at the end.
Widget* recipeRow(const ItemRecipe::Identity& identity, const std::string& buttonText, std::function<void()> press) {
    std::list<Widget*> parts = recipeParts(identity.inputs, identity.output);
    parts.push_back(centred(new Button(buttonText, std::move(press))));
    return new Row(1, spacer(), new Row(parts));
}

Widget* recipeBook(InventoryController& controller) {
    // The title is fixed when the window is built, while the book's searches read the level again
    // on each query.
    const char* title = controller.getLevel() == ItemRecipe::Level::ConstructionTable ? "Construction Table"
                                                                                      : "Manual Construction";
    // The search lambda returns the recipes of the controller's level that match the query. The
    // row lambda turns each result into a row whose button captures the recipe id by value and the
    // controller by reference.
    auto* explorer = new Explorer<ItemRecipe*>(
        8, [&controller](std::string query) { return itemRecipeRegistry.search(controller.getLevel(), query); },
        [&controller](ItemRecipe* recipe) {
            const uint32_t id = recipe->identity.id;
            // Pressing ">>" sends the id over execRecipe; the controller must still be alive then,
            // since it is captured by reference.
            return recipeRow(recipe->identity, ">>", [&controller, id] { controller.execRecipe.send(id); });
        });
    return new Column(new Label(title), 1, explorer);
}

// Title, then a centred column of: slot, arrow, gauge, arrow, slot.
Widget* storagePanel(InventoryController& controller, const char* title, Widget* gauge) {
    // Slot 100 sits above the gauge and slot 101 below it, with the arrows pointing from the first
    // to the second.
    return new Column(centred(new Label(title)), 1,
                      centred(new Column(centred(slot(controller, 100)), centred(new DownArrow), centred(gauge),
                                         centred(new DownArrow), centred(slot(controller, 101)))));
}

// A title row with a switch at its right edge.
Widget* switchRow(const char* title, bool& value, std::function<void(bool)> changed) {
    // The switch reads and flips value itself. changed gets the new state, and every caller here
    // passes it on through the controller's setSwitch.
    return new Row(centred(new Label(title)), 1, spacer(), new Switch(value, std::move(changed)));
}

// Battery slot, never-filling arrow, energy gauge.
Widget* rechargeRow(InventoryController& controller, int slotNumber, const int& energy, int capacity, int perRow) {
    // Two-pixel clear Panels separate the three parts; perRow passes straight through to the
    // BatteryView.
    return centred(new Row(centred(slot(controller, slotNumber)), new Panel({2, 0}, clear),
                           centred(new ProgressIndicator<int>(zero, one)), new Panel({2, 0}, clear),
                           centred(new BatteryView(energy, capacity, perRow, 6))));
}

Widget* accumulatorPanel(AccumulatorController& c) {
    return storagePanel(c, "Accumulator", new BatteryView(c.energy, AccumulatorController::capacity, 1000, 12));
}

Widget* barrelPanel(BarrelController& c) {
    return storagePanel(c, "Barrel",
                        new FluidLevelIndicator(c.fluidName, c.fluidAmount, BarrelController::capacity,
                                                blockAtlasMaterial()));
}

Widget* cratePanel(CrateController& c) {
    std::list<Widget*> columns;
    // Six columns of ten: first takes 100, 110, up to 150, giving slots 100 to 159, sixty in all.
    for (int first = 100; first < 160; first += 10) columns.push_back(slotColumn(c, first));
    return new Column(centred(new Label("Crate")), 1, new Row(columns));
}

Widget* grindingBowlPanel(GrindingBowlController& c) {
    // Copied into a static so the indicator, which reads its limits at every frame, has an object
    // that outlives this call. Every grinding bowl window shares it.
    static const uint32_t staticCompletionProgress = GrindingBowlController::grindsPerOutput;
    return new Column(centred(new Label("Grinding bowl")), 1,
                      centred(new Column(new Row(slot(c, 100),
                                                 centred(new ProgressIndicator<unsigned>(c.progress,
                                                                                         staticCompletionProgress)),
                                                 slot(c, 101)),
                                         centred(new Button("Grind", [&c] { c.grind.send(0u); })))));
}

Widget* potPanel(PotController& c) {
    // The title reads c.iron once, at build time. Inside the PotView, slot 101 leads through the
    // progress arrow to slot 102. Slot 100 sits below the flame indicator, which is bound to
    // fuelLeft and fuelBatch.
    return new Column(
        centred(new Label(c.iron ? "Iron Pot" : "Stone Pot")), 1,
        centred(new Column(
            new PotView(c.temperature, new Row(slot(c, 101),
                                               centred(new ProgressIndicator<unsigned>(c.progress,
                                                                                       c.completedProgress)),
                                               slot(c, 102))),
            new Row(new Panel({6, 1}, clear), new FlameStatusIndicator<unsigned>(c.fuelLeft, c.fuelBatch)),
            new Row(slot(c, 100)))));
}

template <typename M>
Widget* processorPanel(ItemProcessorController<M>& c) {
    // Static for the same reason as in the grinding bowl panel; each instantiation (macerator,
    // electric furnace) has its own.
    static const int completed = ItemProcessorController<M>::progressPerItem;
    // Top to bottom: slot 100, the progress arrow and slot 101 in a row; a rule; battery slot 102
    // with the energy gauge; then slots 103 to 106 in a row.
    return new Column(
        centred(new Label(M::displayName)), 1,
        centred(new Row(centred(slot(c, 100)), centred(new ProgressIndicator<int>(c.progress, completed)),
                        centred(slot(c, 101)))),
        rule(), rechargeRow(c, 102, c.energy, ItemProcessorController<M>::energyCapacity, 1000),
        centred(new Row(centred(slot(c, 103)), centred(slot(c, 104)), centred(slot(c, 105)),
                        centred(slot(c, 106)))));
}

// Its title is the longest: side by side with the switch it would not fit the
// GUI of a 1000 x 800 window (250 wide), so the switch goes under it.
Widget* combustionGeneratorPanel(CombustionGeneratorController& c) {
    auto* petrolName = const_cast<std::string*>(&c.petrolName);
    // The switch gets a row of its own under the title, pushed right by the weighted spacer.
    // Arrows lead from slot 100 to the petrol tank, and from the battery down to slot 101.
    return new Column(
        centred(new Label("Combustion generator")),
        new Row(1, spacer(), new Switch(c.switchedOn, [&c](bool on) { c.setSwitch.send(on); })), 1,
        centred(new Row(
            centred(new Column(centred(slot(c, 100)), centred(new DownArrow),
                               centred(new FluidLevelIndicator(*petrolName, c.petrol,
                                                               CombustionGeneratorController::petrolCapacity,
                                                               blockAtlasMaterial())))),
            centred(new ProgressIndicator<int>(zero, one)),
            centred(new Column(centred(new BatteryView(c.storedEnergy, CombustionGeneratorController::energyCapacity,
                                                       100, 6)),
                               centred(new DownArrow), centred(slot(c, 101)))))));
}

Widget* oilRefineryPanel(OilRefineryController& c) {
    // The tanks are labelled with fixed fluid names here, unlike the barrel's, which follows
    // c.fluidName. Static storage keeps the names alive for the indicators after this call
    // returns.
    static std::string oilName = "main:oil", petrolName = "main:petrol";
    return new Column(
        switchRow("Oil refinery", c.switchedOn, [&c](bool on) { c.setSwitch.send(on); }), 1,
        centred(new Row(
            new Column(centred(slot(c, 100)), centred(new DownArrow),
                       new Row(1, spacer(),
                               new FluidLevelIndicator(oilName, c.oil, OilRefineryController::tankCapacity,
                                                       blockAtlasMaterial()))),
            centred(new IconLabel(Material::distiller)),
            new Column(new FluidLevelIndicator(petrolName, c.petrol, OilRefineryController::tankCapacity,
                                               blockAtlasMaterial()),
                       centred(new DownArrow), centred(slot(c, 101))))),
        rechargeRow(c, 102, c.storedEnergy, OilRefineryController::energyCapacity, 100));
}

Widget* steamGeneratorPanel(SteamGeneratorController& c) {
    // Top to bottom: slot 101; an arrow; the PotView showing the temperature around the water
    // gauge; the flame indicator bound to fuelCurrent and fuelBatch; and slot 100.
    Widget* boiler = new Column(
        new Row(slot(c, 101)), centred(new DownArrow),
        new PotView(c.temperature,
                    new Row(new Panel({5, 0}, clear),
                            new Column(new FluidLevelIndicator(c.fluidName, c.waterLevel,
                                                               SteamGeneratorController::waterCapacity,
                                                               blockAtlasMaterial()),
                                       new Panel({0, 3}, clear)))),
        new Row(new Panel({6, 1}, clear), new FlameStatusIndicator<unsigned>(c.fuelCurrent, c.fuelBatch)),
        new Row(slot(c, 100)));
    // The battery gauge, then an arrow down to slot 102.
    Widget* energy = new Column(
        centred(new BatteryView(c.storedEnergy, SteamGeneratorController::energyCapacity, 100, 6)),
        centred(new DownArrow), centred(slot(c, 102)));
    return new Column(centred(new Label("Steam generator")), 1,
                      centred(new Row(centred(boiler), centred(new ProgressIndicator<unsigned>(zeroU, oneU)),
                                      centred(energy))));
}

// push_front adds in reverse order, so the row starts with the info icon, then a 2-pixel gap, then
// the recipe parts.
Widget* reactorRecipeRow(MChemicalReactor::Recipe* recipe) {
    std::list<Widget*> parts = recipeParts(recipe->inputs, recipe->output);
    parts.push_front(new Panel({2, 0}, clear));
    // minimumTemperature fills the $+ placeholder and shows in the icon's tool tip.
    parts.push_front(centred(new InfoIcon(formatString("Min. temp: $+ K", recipe->minimumTemperature))));
    return new Row(parts);
}

Widget* chemicalReactorPanel(ChemicalReactorController& c) {
    std::list<Widget*> columns;
    // Six columns of six: 100 to 105, 106 to 111, up to 130 to 135, thirty-six slots in all.
    for (int column = 0; column < 6; ++column) columns.push_back(slotColumn(c, 100 + 6 * column, 6));
    // This book needs no controller: it lists MChemicalReactor's own recipes, and its rows carry
    // no button.
    auto* book = new Explorer<MChemicalReactor::Recipe*>(
        8, [](std::string query) { return MChemicalReactor::queryRecipies(query); }, reactorRecipeRow);
    return new Column(
        switchRow("Chemical reactor", c.switchedOn, [&c](bool on) { c.setSwitch.send(on); }),
        new Panel({0, 2}, clear), 1,
        new Row(new Panel({2, 0}, clear), 1,
                new TabList(new TabList::Page(Material::chemicalReactorChamberIcon, "Reactor chamber",
                                              centred(new Row(columns))),
                            new TabList::Page(Material::recipeBookIcon, "Recipe book", book)),
                new Panel({2, 0}, clear), new Thermometer(c.temperature, ChemicalReactorController::maxTemperature)));
}

Widget* selectedRecipe(EngineeringTableController& c) {
    // The Builder is keyed on recipeUpdateCounter, so the selected recipe's row is built again
    // from the controller's stacks when that counter changes. An empty output shows N/A.
    return new Builder<int32_t>(c.recipeUpdateCounter, [&c](const int32_t&) -> Widget* {
        if (c.outputStack.isEmpty()) return new Label("N/A");
        std::list<Widget*> parts = recipeParts(c.inputStacks, c.outputStack);
        // The last part from recipeParts is a slot holding a copy of the output. It is replaced by
        // one that reads c.outputStack at each draw, and it is deleted first because popping the
        // raw pointer alone would leak it.
        delete parts.back();
        parts.pop_back();
        parts.push_back(new StaticItemSlot([&c] { return c.outputStack; }));
        return new Row(parts);
    });
}

Widget* engineeringTablePanel(EngineeringTableController& c) {
    std::list<Widget*> table;
    // Slots 100 to 117 form three columns of six left of the progress arrow, and 118 to 135 form
    // three more to its right. Slot 136 is the battery slot below.
    for (int first : {100, 106, 112}) table.push_back(slotColumn(c, first, 6));
    table.push_back(centred(new ProgressIndicator<int>(c.progress, c.progressPerItem)));
    for (int first : {118, 124, 130}) table.push_back(slotColumn(c, first, 6));
    Widget* tablePage = new Column(1, centred(new Row(table)), rule(),
                                   rechargeRow(c, 136, c.storedEnergy, c.energyCapacity, 100));
    auto* book = new Explorer<ItemRecipe*>(
        6,
        [](std::string query) { return itemRecipeRegistry.search(EngineeringTableController::tableLevel, query); },
        [&c](ItemRecipe* recipe) {
            const uint32_t id = recipe->identity.id;
            // SEL only selects the recipe through setRecipe; the inventory book's ">>" executes
            // one instead.
            return recipeRow(recipe->identity, "SEL", [&c, id] { c.setRecipe.send(id); });
        });
    return new Column(switchRow("Engineering table", c.switchedOn, [&c](bool on) { c.setSwitch.send(on); }),
                      new Panel({0, 2}, clear), 1,
                      new Row(new Panel({2, 0}, clear), 1,
                              new TabList(new TabList::Page(Material::engineeringTableIcon, "Table", tablePage),
                                          new TabList::Page(Material::recipeBookIcon, "Recipe book", book))),
                      new Panel({0, 2}, clear), new Panel({0, 1}, grey), new Panel({0, 2}, clear),
                      new Label("Selected recipe:"), selectedRecipe(c));
}

Widget* pumpWindow(PumpController& c) {
    constexpr glm::vec4 white{1, 1, 1, 1};
    auto gap = [] { return new Panel({1, 2}, clear); };
    return centred(new Frame(new Column(
        new Row(new Label("Pump"), 1, spacer(), new Switch(c.switchedOn, [&c](bool on) { c.setSwitch.send(on); })),
        gap(), new Panel({1, 1}, white), gap(),
        new Builder<uint32_t>(c.bufferedAmount,
                              [](const uint32_t& amount) {
                                  // Rebuilt when bufferedAmount changes; for example, an amount of
                                  // 250 reads "Buffered fluid: 250 ml".
                                  return new Label(formatString("Buffered fluid: $+ ml", amount));
                              }),
        gap(), new Panel({1, 1}, white), gap(),
        centred(new Button("Pump manually", [&c] { c.pumpManually.send(0u); })))));
}

Widget* rightPanelOf(InventoryController& c) {
    // The first cast that succeeds picks the panel, and any other inventory controller falls
    // through to the recipe book. The order only matters if one of the listed types derives from
    // another.
    if (auto* m = dynamic_cast<AccumulatorController*>(&c)) return accumulatorPanel(*m);
    if (auto* m = dynamic_cast<BarrelController*>(&c)) return barrelPanel(*m);
    if (auto* m = dynamic_cast<CrateController*>(&c)) return cratePanel(*m);
    if (auto* m = dynamic_cast<GrindingBowlController*>(&c)) return grindingBowlPanel(*m);
    if (auto* m = dynamic_cast<PotController*>(&c)) return potPanel(*m);
    if (auto* m = dynamic_cast<ItemProcessorController<MMacerator>*>(&c)) return processorPanel(*m);
    if (auto* m = dynamic_cast<ItemProcessorController<MElectricFurnace>*>(&c)) return processorPanel(*m);
    if (auto* m = dynamic_cast<CombustionGeneratorController*>(&c)) return combustionGeneratorPanel(*m);
    if (auto* m = dynamic_cast<OilRefineryController*>(&c)) return oilRefineryPanel(*m);
    if (auto* m = dynamic_cast<SteamGeneratorController*>(&c)) return steamGeneratorPanel(*m);
    if (auto* m = dynamic_cast<ChemicalReactorController*>(&c)) return chemicalReactorPanel(*m);
    if (auto* m = dynamic_cast<EngineeringTableController*>(&c)) return engineeringTablePanel(*m);
    return recipeBook(c);
}

}  // namespace

// The hotbar column lines up with the in-game screen's hotbar underneath; the
// framed part is taller than a small screen (200 high at 1000 x 800) and pans.
Widget* makeInventoryWindow(InventoryController& c, Widget* rightPanel) {
    // Hotbar slots 0 to 9 stand outside the frame. Inside it are slots 10 to 49 in four columns,
    // then a rule and the right panel.
    return new Row(centred(slotColumn(c, 0)),
                   1, new PanningCenter(new Frame(new Row(new Column(centred(new Label("Inventory")),
                                                           new Row(slotColumn(c, 10), slotColumn(c, 20),
                                                                   slotColumn(c, 30), slotColumn(c, 40))),
                                                rule(), rightPanel))));
}

Widget* makeControllerWindow(Controller& controller) {
    // Reinstalled on every window build, giving the inventory controller a way to ask SDL whether
    // Shift is held.
    InventoryController::shiftKeyDown = shiftDown;
    // The pump gets a framed window of its own, with no inventory part.
    if (auto* pump = dynamic_cast<PumpController*>(&controller)) return pumpWindow(*pump);
    if (auto* inventory = dynamic_cast<InventoryController*>(&controller)) {
        return makeInventoryWindow(*inventory, rightPanelOf(*inventory));
    }
    return nullptr;
}
