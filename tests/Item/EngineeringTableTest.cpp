// The engineering table: crafting every 60 ticks from its input area into its
// output area, its energy use, recipe selection and state bytes.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameItems.h"
#include "Item/Battery.h"
#include "Item/ItemRecipeRegistry.h"
#include "Machine/MAccumulator.h"
#include "Machine/MEngineeringTable.h"

using test::blockStack;
using test::describe;
using test::item;

namespace {

constexpr unsigned copperWireRecipe = 34;  // 3 copper ingots: 16 wires
constexpr unsigned drillRecipe = 59;       // 146 items in: one drill

// Builds a battery stack and charges it through its own item; an item behind "main:battery" that
// is not a Battery would make the dynamic_cast throw std::bad_cast.
ItemStack battery(int joules) {
    ItemStack stack = item("main:battery");
    dynamic_cast<Battery&>(*stack.getItem()).pushEnergy(stack, joules);
    return stack;
}

// Reads the joules held in a battery stack, so a test can see how much the table drew from its
// recharge slot.
int charge(const ItemStack& stack) { return dynamic_cast<Battery&>(*stack.getItem()).storedEnergy(stack); }

// Mirrors the table's saved state: a test sets fields and hands the table the same bytes it would
// write itself, and StateBytesComeBack compares serializeState against bytes() byte for byte.
struct TableState {
    // 37 slots, used by the tests as inputs at the low indices, outputs in 18 to 35 and the
    // battery's recharge slot at 36.
    std::vector<ItemStack> slots = std::vector<ItemStack>(MEngineeringTable::numSlots);
    int energy = 0;
    int progress = 0;
    bool on = false;
    // -1 means no selection; any other value is looked up as a registry ID in bytes(), so it must
    // name an existing recipe.
    int recipe = -1;  // the selection, copied from the registry

    // Lays the fields out in the order the table writes them: slots, then energy and progress as
    // int32, the switch, then the selected recipe's input stacks and output stack themselves
    // rather than its ID; with no selection these are an empty list and an empty stack.
    Bytes bytes() const {
        std::vector<ItemStack> inputs;
        ItemStack output;
        if (recipe >= 0) {
            const ItemRecipe* r = itemRecipeRegistry.getRecipeByID(unsigned(recipe));
            inputs = r->identity.inputs;
            output = r->identity.output;
        }
        return serialize(slots, int32_t(energy), int32_t(progress), on, inputs, output);
    }
};

// Registers the game content before placing, since withState builds the table from its block name;
// meta decides the energy input side (meta 2 gives side 2 in RecipeSelectionAndWires), and x lets
// a test place the table at the edge of the loaded area.
std::shared_ptr<MEngineeringTable> table(test::GameWorld& world, const TableState& state, uint8_t meta = 4,
                                         int x = 0) {
    test::registerGame();
    auto made = world.withState<MEngineeringTable>(x, 0, 0, "main:engineeringTable", state.bytes(), meta);
    EXPECT_NE(made, nullptr);
    return made;
}

}  // namespace

TEST(EngineeringTable, SwitchedOffItOnlyCharges) {
    test::GameWorld world;
    TableState state;
    state.recipe = copperWireRecipe;
    state.slots[0] = item("main:copperIngot", 9);
    state.slots[36] = battery(5000);
    state.progress = 20;
    auto crafter = table(world, state);
    // One tick while off: the empty buffer fills from the battery's 5000 J up to 1000, leaving
    // 4000, and the saved progress of 20 drops to 0 although nothing is crafted.
    crafter->update();
    EXPECT_EQ(crafter->getStoredEnergy(), 1000);
    EXPECT_EQ(charge(crafter->rechargeSlot()), 4000);
    EXPECT_EQ(crafter->getProgress(), 0);
    // A full buffer takes nothing more from the battery, and no tick while off spends energy or
    // moves the ingots.
    for (int i = 0; i < 100; ++i) crafter->update();
    EXPECT_EQ(crafter->getStoredEnergy(), 1000);
    EXPECT_EQ(crafter->getProgress(), 0);
    EXPECT_EQ(describe(crafter->getStackInSlot(0)), "main:copperIngot 9");
}

TEST(EngineeringTable, CraftsEverySixtyPoweredTicks) {
    test::GameWorld world;
    TableState state;
    state.slots[3] = item("main:copperIngot", 5);
    state.slots[36] = battery(5000);
    auto crafter = table(world, state);
    crafter->setRecipe(copperWireRecipe);
    crafter->setSwitch(true);
    // Progress counts one per powered tick with a usable recipe, so ticks 1 to 59 leave it at 1 to
    // 59 and the 60th crafts.
    for (int i = 1; i < 60; ++i) {
        crafter->update();
        ASSERT_EQ(crafter->getProgress(), i);
    }
    crafter->update();
    // The craft takes 3 of the 5 ingots from slot 3, puts 16 wires into slot 18, the first output
    // slot, and resets progress to 0.
    EXPECT_EQ(crafter->getProgress(), 0);
    EXPECT_EQ(describe(crafter->getStackInSlot(3)), "main:copperIngot 2");
    EXPECT_EQ(describe(crafter->getStackInSlot(18)), "main:copperWire 16");
    // 1 J per tick, refilled from the battery every tick.
    EXPECT_EQ(crafter->getStoredEnergy(), 999);
    // Trace: the first tick fills the empty buffer with 1000 J from the battery and spends 1,
    // leaving 999; each of the 59 later ticks takes 1 J back from the battery and spends it, so
    // the battery gives 1059 J, of which 60 are spent and 999 stay buffered.
    EXPECT_EQ(charge(crafter->rechargeSlot()), 5000 - 1000 - 59);
    // Two ingots are not enough for another one.
    crafter->update();
    // With too few inputs the progress does not even start.
    EXPECT_EQ(crafter->getProgress(), 0);
}

TEST(EngineeringTable, TheDrillCosts73JoulesPerTick) {
    test::GameWorld world;
    TableState state;
    state.slots[0] = item("main:diamond", 128);
    state.slots[1] = item("main:battery");
    state.slots[2] = item("main:battery");
    state.slots[5] = item("main:steelIngot", 8);
    state.slots[9] = blockStack("main:copperWire", 8);
    state.on = true;
    // The 146 inputs are 128 diamonds, 2 batteries, 8 steel ingots and 8 copper wire blocks, which
    // the registry holds as four input stacks.
    state.recipe = drillRecipe;
    // An accumulator at +x gives through its -x face; it takes its own
    // input from above.
    auto source = world.withState<MAccumulator>(1, 0, 0, "main:accumulator",
                                                serialize(std::vector<ItemStack>(2), int32_t(100000)), 5);
    // Meta 1 puts the table's energy input toward the accumulator at x = 1, which the energy
    // balance below relies on.
    auto crafter = table(world, state, 1);
    ASSERT_EQ(crafter->getInputStacks().size(), 4u);
    crafter->update();
    // First tick: the empty buffer fills to 1000 J from the accumulator and the crafting costs 73,
    // leaving 927.
    EXPECT_EQ(crafter->getStoredEnergy(), 1000 - 73);
    for (int i = 1; i < 60; ++i) crafter->update();
    EXPECT_EQ(describe(crafter->getStackInSlot(18)), "main:electricDrill 1");
    EXPECT_EQ(crafter->getStoredEnergy(), 1000 - 73);
    // Trace: the accumulator gave 1000 J on the first tick and 73 on each of the other 59, 5307 J
    // in all; minus the 927 still buffered that leaves 4380 = 60 × 73 spent on crafting.
    EXPECT_EQ(100000 - source->getEnergy() - crafter->getStoredEnergy(), 60 * 73) << "4380 J per crafting";
    // Every one of the 146 inputs is consumed, leaving slots 0 to 9 empty.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(crafter->getStackInSlot(i).isEmpty()) << i;
}

TEST(EngineeringTable, ANeighbourStillLoadingKeepsTheProgress) {
    test::GameWorld world;
    TableState state;
    state.slots[0] = item("main:copperIngot", 3);
    state.energy = 500;
    state.progress = 30;
    state.on = true;
    state.recipe = copperWireRecipe;
    // At the edge of the loaded box: +x lies in a chunk that is not loaded.
    auto waiting = table(world, state, 1, 31);
    // Meta 1 draws from +x, here a chunk that is not loaded; the tick then neither advances the
    // progress of 30 nor spends any of the 500 J.
    waiting->update();
    EXPECT_EQ(waiting->getProgress(), 30);
    EXPECT_EQ(waiting->getStoredEnergy(), 500);
    // Towards -x there is air: a neighbour that gives nothing, and the work goes on.
    auto working = table(world, state, 0, -31);
    // Meta 0 draws from -x, where air stands; the table gets nothing but still works from its own
    // 500 J, so one tick adds 1 to progress and costs 1 J.
    working->update();
    EXPECT_EQ(working->getProgress(), 31);
    EXPECT_EQ(working->getStoredEnergy(), 499);
}

TEST(EngineeringTable, NoRoomForTheOutputKeepsTheProgressAtZero) {
    test::GameWorld world;
    TableState state;
    state.slots[0] = item("main:copperIngot", 30);
    // All 18 output slots hold 256 wire blocks each, leaving no room for the 16 wires.
    for (int i = 18; i < 36; ++i) state.slots[size_t(i)] = blockStack("main:copperWire", 256);
    state.energy = 1000;
    state.progress = 5;
    state.on = true;
    state.recipe = copperWireRecipe;
    auto crafter = table(world, state);
    // Each blocked tick resets the saved progress of 5 to 0 and spends nothing, so the buffer
    // stays at 1000.
    for (int i = 0; i < 3; ++i) {
        crafter->update();
        EXPECT_EQ(crafter->getProgress(), 0);
    }
    EXPECT_EQ(crafter->getStoredEnergy(), 1000);
    // Room for exactly 16 wires is room enough.
    crafter->setStackInSlot(20, blockStack("main:copperWire", 240));
    // 240 plus the 16 wires makes exactly 256 in slot 20, so partial room in a single slot is
    // counted and the tick advances again.
    crafter->update();
    EXPECT_EQ(crafter->getProgress(), 1);
}

TEST(EngineeringTable, RecipeSelectionAndWires) {
    test::GameWorld world;
    // Meta 2 makes side 2 the only wire side and the energy input side, as checked below.
    auto crafter = table(world, TableState{}, 2);
    EXPECT_EQ(crafter->getRecipeUpdateCounter(), 0);
    // An ID with no recipe changes neither the counter nor the empty selection.
    crafter->setRecipe(60);
    EXPECT_EQ(crafter->getRecipeUpdateCounter(), 0) << "no such recipe";
    EXPECT_TRUE(crafter->getInputStacks().empty());
    crafter->setRecipe(drillRecipe);  // any level may be chosen
    // Choosing the same recipe again still counts, so the counter counts accepted calls, not
    // changes of recipe.
    crafter->setRecipe(drillRecipe);
    EXPECT_EQ(crafter->getRecipeUpdateCounter(), 2);
    EXPECT_EQ(describe(crafter->getOutputStack()), "main:electricDrill 1");
    EXPECT_EQ(crafter->getInputStacks().size(), 4u);
    // ID 0 is a valid recipe, and selecting it replaces the drill's output.
    crafter->setRecipe(0);
    EXPECT_EQ(describe(crafter->getOutputStack()), "main:brick 4");

    for (int side = 0; side < 6; ++side) EXPECT_EQ(crafter->canConnectElectricWire(side), side == 2) << side;
    EXPECT_EQ(crafter->getEnergyInputSide(), 2);
    // drainEnergy returns 0 even on the input side with 100 asked: the table only takes energy.
    EXPECT_EQ(crafter->drainEnergy(2, 100), 0) << "never gives energy";
    EXPECT_EQ(crafter->getNumSlots(), 37);
    // Slot 30 lies in the output range yet accepts a stick, so isAllowedStackInSlot does not guard
    // the outputs.
    EXPECT_TRUE(crafter->isAllowedStackInSlot(30, item("main:stick")));
}

TEST(EngineeringTable, StateBytesComeBack) {
    test::GameWorld world;
    TableState state;
    state.slots[4] = item("main:copperIngot", 7);
    state.slots[20] = blockStack("main:copperWire", 16);
    state.slots[36] = battery(123);
    state.energy = 640;
    state.progress = 44;
    state.on = true;
    state.recipe = copperWireRecipe;
    auto crafter = table(world, state);
    Bytes written;
    crafter->serializeState(written);
    // Loading and saving round-trip byte for byte, including the battery's charge and the copied
    // recipe.
    EXPECT_EQ(written, state.bytes());
    EXPECT_EQ(crafter->getRecipeUpdateCounter(), 0) << "not saved";
    EXPECT_TRUE(crafter->isSwitchedOn());
    EXPECT_EQ(crafter->getProgress(), 44);

    // Cut inside the selected inputs: no selection, the rest as read.
    Bytes cut(written.begin(), written.end() - 40);
    // Only the energy is checked among the other fields; the selection comes back as neither
    // inputs nor an output, not as a partial list.
    MEngineeringTable partial(*world, 0, 0, 0, cut.data(), cut.size());
    EXPECT_TRUE(partial.getInputStacks().empty());
    EXPECT_TRUE(partial.getOutputStack().isEmpty());
    EXPECT_EQ(partial.getStoredEnergy(), 640);

    // A selection holding an empty stack is no selection (it would name no item).
    Bytes odd = serialize(state.slots, int32_t(0), int32_t(0), true, std::vector<ItemStack>{ItemStack()},
                          item("main:stick"));
    // Energy and progress are both 0 here, so the update below has neither a selection nor energy
    // to start a craft with.
    MEngineeringTable emptyInput(*world, 0, 0, 0, odd.data(), odd.size());
    EXPECT_TRUE(emptyInput.getInputStacks().empty());
    EXPECT_TRUE(emptyInput.getOutputStack().isEmpty());
    emptyInput.update();
    EXPECT_EQ(emptyInput.getProgress(), 0);

    // A selection whose inputs hold more than a slot does (two batteries,
    // three batteries) comes back whole.
    for (unsigned id : {50u, drillRecipe}) {
        // Each table is built with no state bytes, so only the chosen recipe differs from the
        // default before saving.
        MEngineeringTable before(*world, 0, 0, 0, nullptr, 0);
        before.setRecipe(id);
        Bytes saved;
        before.serializeState(saved);
        // The reloaded inputs are compared as "name count" texts in order, so a stack split or
        // merged on reload would show as a different list.
        MEngineeringTable after(*world, 0, 0, 0, saved.data(), saved.size());
        std::vector<std::string> was, is;
        for (const ItemStack& s : before.getInputStacks()) was.push_back(describe(s));
        for (const ItemStack& s : after.getInputStacks()) is.push_back(describe(s));
        EXPECT_EQ(is, was) << id;
        EXPECT_EQ(after.getOutputStack(), before.getOutputStack()) << id;
    }

    // With no bytes at all the table still has all 37 slots and starts switched off.
    MEngineeringTable none(*world, 0, 0, 0, nullptr, 0);
    EXPECT_EQ(none.getNumSlots(), 37);
    EXPECT_FALSE(none.isSwitchedOn());
}
