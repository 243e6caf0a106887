// Crafting recipes: the table with its fixed ids and levels, making recipes
// against inventories, and the search.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameItems.h"
#include "Item/BasicTool.h"
#include "Item/Battery.h"
#include "Item/Capsule.h"
#include "Item/ItemRecipeRegistry.h"

using test::blockStack;
using test::item;
using test::SlotInventory;
using Level = ItemRecipe::Level;

namespace {

// Checks the game's crafting recipe table, then `canBeMade` and `make` against test inventories,
// then the search by level and text. The helpers turn a recipe's inputs into one comma-separated
// text, a search result into its ids in order, and a closed id range into a vector, so expected
// rows and searches can be written as literals. `recipe()` registers the game before looking up an
// id, so each test can begin with it. The crafting tests use one inventory as both source and
// target, or two separate ones, and compare every slot after `make`.
std::string describeInputs(const ItemRecipe& recipe) {
    std::string text;
    for (const ItemStack& input : recipe.identity.inputs) {
        if (!text.empty()) text += ", ";
        text += test::describe(input);
    }
    return text;
}

// The ids keep the search's order, so the comparisons also check order.
std::vector<uint32_t> ids(const std::vector<ItemRecipe*>& recipes) {
    std::vector<uint32_t> found;
    for (const ItemRecipe* recipe : recipes) found.push_back(recipe->identity.id);
    return found;
}

// Both ends are included: range(0, 9) gives the ten ids 0 to 9.
std::vector<uint32_t> range(uint32_t from, uint32_t to) {
    std::vector<uint32_t> all;
    for (uint32_t id = from; id <= to; ++id) all.push_back(id);
    return all;
}

// Registering the game here lets every test that starts by fetching a recipe skip its own setup; a
// missing id is named in the failure message.
const ItemRecipe& recipe(unsigned id) {
    test::registerGame();
    const ItemRecipe* found = itemRecipeRegistry.getRecipeByID(id);
    EXPECT_NE(found, nullptr) << id;
    return *found;
}

}  // namespace

TEST(Recipes, TheTableInItsFixedOrder) {
    test::registerGame();
    struct Row {
        uint32_t id;
        int level;
        const char* output;
        const char* inputs;
    };
    // Inputs are listed in the recipe's own order, since `describeInputs` joins them as stored.
    // Levels 0, 1 and 2 are the ones the search test reaches with Inventory, ConstructionTable and
    // EngineeringTable.
    const std::vector<Row> table = {
        {0, 0, "main:brick 4", "main:clay 1"},
        {1, 0, "main:brownBricks 3", "main:brick 2"},
        {2, 0, "main:brickHammer 1", "main:stick 16, main:brick 1"},
        {3, 0, "main:planks 4", "main:oakLog 1"},
        {4, 0, "main:planks 4", "main:birchLog 1"},
        {5, 0, "main:stick 64", "main:planks 1"},
        {6, 0, "main:basicAxe 1", "main:stick 8, main:stone 1"},
        {7, 0, "main:screwdriver 1", "main:stick 3, main:ironIngot 2"},
        {8, 0, "main:torch 8", "main:charcoal 1, main:stick 8"},
        {9, 0, "main:constructTable 1", "main:planks 12"},
        {10, 1, "main:stoneAxe 1", "main:stone 3, main:stick 8"},
        {11, 1, "main:ironAxe 1", "main:ironIngot 3, main:stick 8"},
        {12, 1, "main:copperAxe 1", "main:copperIngot 3, main:stick 8"},
        {13, 1, "main:steelAxe 1", "main:steelIngot 3, main:stick 8"},
        {14, 1, "main:diamondAxe 1", "main:diamond 3, main:stick 8"},
        {15, 1, "main:crate 1", "main:planks 6, main:stick 12"},
        {16, 1, "main:rake 1", "main:ironIngot 8, main:stick 8"},
        {17, 1, "main:stonePickaxe 1", "main:stone 3, main:stick 8"},
        {18, 1, "main:ironPickaxe 1", "main:ironIngot 3, main:stick 8"},
        {19, 1, "main:copperPickaxe 1", "main:copperIngot 3, main:stick 8"},
        {20, 1, "main:steelPickaxe 1", "main:steelIngot 3, main:stick 8"},
        {21, 1, "main:diamondPickaxe 1", "main:diamond 3, main:stick 8"},
        {22, 1, "main:stonePot 1", "main:stone 12, main:stick 16"},
        {23, 1, "main:ironPot 1", "main:ironIngot 12, main:stick 16"},
        {24, 1, "main:capsuleSmallTin 1", "main:tinIngot 8"},
        {25, 1, "main:capsuleLargeTin 1", "main:capsuleSmallTin 1, main:tinIngot 24"},
        {26, 1, "main:woodenBarrel 1", "main:planks 12, main:ironIngot 2"},
        {27, 1, "main:tinCasing 3", "main:tinIngot 3, main:ironIngot 1"},
        {28, 1, "main:steelCasing 3", "main:steelIngot 3, main:silverIngot 1"},
        {29, 1, "main:stoneBricks 2", "main:stone 1"},
        {30, 1, "main:stoneMarbleBricks 2", "main:stoneMarble 1"},
        {31, 1, "main:stoneBasaltBricks 2", "main:stoneBasalt 1"},
        {32, 1, "main:grindingBowl 1", "main:clay 8, main:ironIngot 3"},
        {33, 1, "main:fluidPipe 16", "main:ironIngot 3"},
        {34, 1, "main:copperWire 16", "main:copperIngot 3"},
        {35, 1, "main:pump 1", "main:fluidPipe 1, main:tinIngot 6, main:ironIngot 2, main:copperWire 3"},
        {36, 1, "main:steamGenerator 1", "main:brick 32, main:ironIngot 4, main:battery 1, main:glass 3, main:copperWire 2, main:fluidPipe 2"},
        {37, 1, "main:battery 1", "main:tinIngot 6, main:copperWire 2, main:nickelIngot 1, main:ironIngot 1"},
        {38, 1, "main:chemicalReactor 1", "main:tinCasing 1, main:glass 3"},
        {39, 1, "main:coil 1", "main:ironIngot 1, main:copperWire 3"},
        {40, 1, "main:engineeringTable 1", "main:silverIngot 2, main:steelIngot 6, main:battery 1, main:copperWire 3"},
        {41, 1, "main:planksStairs 5", "main:planks 4"},
        {42, 1, "main:stoneStairs 5", "main:stone 4"},
        {43, 1, "main:stoneBricksStairs 5", "main:stoneBricks 4"},
        {44, 1, "main:stoneBrownBricksStairs 5", "main:brownBricks 4"},
        {45, 1, "main:stoneMarbleStairs 5", "main:stoneMarble 4"},
        {46, 1, "main:stoneMarbleBricksStairs 5", "main:stoneMarbleBricks 4"},
        {47, 1, "main:stoneBasaltStairs 5", "main:stoneBasalt 4"},
        {48, 1, "main:stoneBasaltBricksStairs 5", "main:stoneBasaltBricks 4"},
        {49, 1, "main:lapisStairs 5", "main:lapis 4"},
        {50, 2, "main:accumulator 1", "main:bronzeIngot 6, main:battery 3, main:copperWire 2"},
        {51, 2, "main:steelBarrel 1", "main:woodenBarrel 1, main:steelIngot 12"},
        {52, 2, "main:oilRefinery 1", "main:steelIngot 6, main:fluidPipe 8, main:coil 10, main:copperWire 1, main:battery 1, main:glass 2"},
        {53, 2, "main:combustionGenerator 1", "main:steelIngot 6, main:goldIngot 4, main:battery 1, main:glass 3, main:copperWire 2, main:fluidPipe 2"},
        {54, 2, "main:macerator 1", "main:steelCasing 1, main:battery 1, main:goldIngot 4, main:leadIngot 2"},
        {55, 2, "main:electricFurnace 1", "main:tinCasing 1, main:glass 4, main:battery 1, main:coil 20"},
        {56, 2, "main:speedUpgrade 1", "main:tinIngot 6, main:silverIngot 4, main:goldIngot 4, main:brassIngot 1, main:bronzeIngot 1"},
        {57, 2, "main:efficiencyUpgrade 1", "main:tinIngot 6, main:steelIngot 4, main:silverIngot 4"},
        {58, 2, "main:electricLamp 1", "main:glass 6, main:ironIngot 1, main:copperWire 1"},
        {59, 2, "main:electricDrill 1", "main:diamond 128, main:battery 2, main:steelIngot 8, main:copperWire 8"},
    };
    // An assertion stops the test here, so the rows are never checked against a table of another
    // size.
    ASSERT_EQ(itemRecipeRegistry.size(), 60u);
    for (const Row& row : table) {
        SCOPED_TRACE(row.id);
        const ItemRecipe* recipe = itemRecipeRegistry.getRecipeByID(row.id);
        ASSERT_NE(recipe, nullptr);
        EXPECT_EQ(recipe->identity.id, row.id);
        EXPECT_EQ(int(recipe->identity.level), row.level);
        EXPECT_EQ(test::describe(recipe->identity.output), row.output);
        EXPECT_EQ(describeInputs(*recipe), row.inputs);
    }
    // Both the first id past the table and the largest 32-bit id give no recipe.
    EXPECT_EQ(itemRecipeRegistry.getRecipeByID(60), nullptr);
    EXPECT_EQ(itemRecipeRegistry.getRecipeByID(0xffffffffu), nullptr);
    // A second registration must leave the table at 60, which also lets `recipe()` call
    // `registerGame` as often as the tests need.
    itemRecipeRegistry.registerAllRecipies();
    EXPECT_EQ(itemRecipeRegistry.size(), 60u) << "a second call registers nothing";
}

TEST(Recipes, InputsSpreadOverSlotsCountAsAWhole) {
    const ItemRecipe& hammer = recipe(2);  // 16 sticks and a brick
    SlotInventory inventory(6);
    inventory.slots[1] = item("main:stick", 5);
    inventory.slots[2] = item("main:brick", 1);
    inventory.slots[4] = item("main:stick", 10);
    // 5 and 10 sticks make 15 of the 16 needed, even though the brick is present.
    EXPECT_FALSE(hammer.canBeMade(inventory, inventory)) << "15 sticks";
    inventory.slots[5] = item("main:stick", 3);
    // With 3 more the sticks total 18, enough across three separate slots.
    ASSERT_TRUE(hammer.canBeMade(inventory, inventory));
    hammer.make(inventory, inventory);
    // The 16 sticks are taken in slot order: 5 from slot 1, 10 from slot 4 and 1 from slot 5,
    // which leaves 2. The hammer lands in slot 0, the first empty one.
    EXPECT_EQ(inventory.describeSlots(), (std::vector<std::string>{"main:brickHammer 1", "empty", "empty", "empty",
                                                                    "empty", "main:stick 2"}));
}

TEST(Recipes, TheOutputNeedsRoomBeforeAnyInputIsTaken) {
    const ItemRecipe& sticks = recipe(5);  // 1 planks block gives 64 sticks
    SlotInventory full(2);
    full.slots[0] = blockStack("main:planks", 1);
    full.slots[1] = blockStack("main:stone", 256);
    // Taking the single planks would empty slot 0, but that slot is not counted as room for the 64
    // sticks.
    EXPECT_FALSE(sticks.canBeMade(full, full)) << "the planks' slot does not count as free";

    // One partial stack of sticks with room for 6 and a free slot before it.
    SlotInventory source(1), target(4);
    source.slots[0] = blockStack("main:planks", 3);
    target.slots[0] = blockStack("main:stone", 1);
    target.slots[2] = item("main:stick", 250);
    target.slots[3] = blockStack("main:planks", 1);
    // Planks come only from the source, so the target's planks in slot 3 are never touched.
    ASSERT_TRUE(sticks.canBeMade(source, target));
    sticks.make(source, target);
    EXPECT_EQ(source.describeSlots(), std::vector<std::string>{"main:planks 2"});
    // The stack of 250 sticks is filled to 256 with 6 sticks before the free slot 1 takes the
    // other 58, although the free slot comes first.
    EXPECT_EQ(target.describeSlots(), (std::vector<std::string>{"main:stone 1", "main:stick 58", "main:stick 256",
                                                                 "main:planks 1"}));

    // Without a free slot only the room of matching stacks counts.
    target.slots[1] = blockStack("main:glass", 1);
    target.slots[2] = item("main:stick", 200);
    // A stack of 200 has room for 56 of the 64 sticks.
    EXPECT_FALSE(sticks.canBeMade(source, target)) << "room for 56";
    target.slots[2] = item("main:stick", 192);
    // A stack of 192 has room for exactly 64, which is enough.
    EXPECT_TRUE(sticks.canBeMade(source, target)) << "room for 64";

    SlotInventory tooFew(1);
    tooFew.slots[0] = item("main:stick", 7);
    // Recipe 6 needs 8 sticks; the source with 7 fails before the target's room matters.
    EXPECT_FALSE(recipe(6).canBeMade(tooFew, target)) << "8 sticks needed";
}

TEST(Recipes, ToolsMatchWhateverTheirWearBatteriesDrillsAndCapsulesOnlyEmpty) {
    struct Case {
        const char* what;
        unsigned recipe;
        std::vector<ItemStack> slots;
        bool canBeMade;
    };
    // One unit of energy is enough to make the battery count as charged.
    ItemStack chargedBattery = item("main:battery");
    dynamic_cast<Battery&>(*chargedBattery.getItem()).pushEnergy(chargedBattery, 1);
    ItemStack fullCapsule = item("main:capsuleSmallTin");
    dynamic_cast<Capsule&>(*fullCapsule.getItem()).pushFluid(fullCapsule, "main:water", 10);
    // The copy is filled and then drained of all 10, so the case below shows that an emptied
    // capsule counts as empty again.
    ItemStack emptiedCapsule = fullCapsule;
    dynamic_cast<Capsule&>(*emptiedCapsule.getItem()).pullFluid(emptiedCapsule, "main:water", 10);
    ItemStack chargedDrill = item("main:electricDrill");
    dynamic_cast<IEnergyContainingItem&>(*chargedDrill.getItem()).pushEnergy(chargedDrill, 5);

    // These are recipe 40's inputs; only the battery differs between the two cases.
    auto withBatteries = [&](ItemStack battery) {
        return std::vector<ItemStack>{item("main:silverIngot", 2), item("main:steelIngot", 6), battery,
                                      blockStack("main:copperWire", 3)};
    };
    const std::vector<Case> cases = {
        {"empty battery", 40, withBatteries(item("main:battery")), true},
        {"charged battery", 40, withBatteries(chargedBattery), false},
        {"empty capsule", 25, {item("main:capsuleSmallTin"), item("main:tinIngot", 24)}, true},
        {"capsule with water", 25, {fullCapsule, item("main:tinIngot", 24)}, false},
        {"emptied capsule", 25, {emptiedCapsule, item("main:tinIngot", 24)}, true},
        {"wrong capsule size", 25, {item("main:capsuleLargeTin"), item("main:tinIngot", 24)}, false},
        {"block of another kind", 3, {blockStack("main:birchLog")}, false},
        {"block of the kind", 4, {blockStack("main:birchLog")}, true},
        {"a stick is no block", 29, {item("main:stick", 64)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One slot more than the inputs leaves room for the output, which must exist before any
        // input is taken.
        SlotInventory inventory(int(c.slots.size()) + 1);
        for (size_t i = 0; i < c.slots.size(); ++i) inventory.slots[i] = c.slots[i];
        EXPECT_EQ(recipe(c.recipe).canBeMade(inventory, inventory), c.canBeMade);
    }

    // A recipe that asks for an empty drill is not offered in the table; a
    // made-up one shows that a worn tool matches its kind and a charged
    // drill does not.
    ItemRecipe toolRecipe({0, Level::Inventory, item("main:stick"), {item("main:basicAxe"), item("main:electricDrill")}});
    ItemStack wornAxe = item("main:basicAxe");
    // Setting uses to 7 wears the axe; its kind still matches the input.
    dynamic_cast<BasicTool&>(*wornAxe.getItem()).uses(wornAxe) = 7;
    SlotInventory tools(3);
    tools.slots[0] = wornAxe;
    tools.slots[1] = chargedDrill;
    // The worn axe is accepted, but the drill holding 5 units of energy is refused, so the whole
    // recipe fails.
    EXPECT_FALSE(toolRecipe.canBeMade(tools, tools));
    tools.slots[1] = item("main:electricDrill");
    EXPECT_TRUE(toolRecipe.canBeMade(tools, tools));
    toolRecipe.make(tools, tools);
    // Both tools are used up, and the stick goes into slot 0, which the crafting emptied.
    EXPECT_EQ(tools.describeSlots(), (std::vector<std::string>{"main:stick 1", "empty", "empty"}));
}

TEST(Recipes, EveryWriteGoesThroughTheInventory) {
    const ItemRecipe& wire = recipe(34);  // 3 copper ingots give 16 wires
    SlotInventory inventory(4);
    // The recipe takes 3 ingots: 2 from slot 0 and 1 from slot 2, which leaves 3.
    inventory.slots[0] = item("main:copperIngot", 2);
    inventory.slots[1] = blockStack("main:copperWire", 250);
    inventory.slots[2] = item("main:copperIngot", 4);
    ASSERT_TRUE(wire.canBeMade(inventory, inventory));
    wire.make(inventory, inventory);
    // Two input slots, the merge into the wire stack, then the rest into the
    // first empty slot, which the crafting itself emptied.
    EXPECT_EQ(inventory.writes, 4);
    // Of the 16 wires, 6 fill slot 1 from 250 to 256, and the other 10 go into slot 0.
    EXPECT_EQ(inventory.describeSlots(), (std::vector<std::string>{"main:copperWire 10", "main:copperWire 256",
                                                                    "main:copperIngot 3", "empty"}));
}

TEST(Recipes, SearchByLevelAndText) {
    test::registerGame();
    // An empty query returns every recipe up to the given level: 10 at the inventory, 50 at the
    // construction table and all 60 at the engineering table.
    EXPECT_EQ(ids(itemRecipeRegistry.search(Level::Inventory, "")), range(0, 9));
    EXPECT_EQ(ids(itemRecipeRegistry.search(Level::ConstructionTable, "")), range(0, 49));
    EXPECT_EQ(ids(itemRecipeRegistry.search(Level::EngineeringTable, "")), range(0, 59));

    struct Case {
        Level level;
        std::string query;
        std::vector<uint32_t> ids;
    };
    // Matching ignores case and looks at display names of both outputs and inputs, so "wooden
    // planks" finds recipes that make planks and recipes that use them. A text may be part of a
    // name, as "Electric D" shows, and a recipe the level cannot reach is left out even when it
    // matches.
    const std::vector<Case> cases = {
        {Level::Inventory, "wooden planks", {3, 4, 5, 9}},  // output of 3 and 4, input of 5 and 9
        {Level::Inventory, "WOODEN Planks", {3, 4, 5, 9}},
        {Level::Inventory, "drill", {}},
        {Level::EngineeringTable, "drill", {59}},
        {Level::EngineeringTable, "Electric D", {59}},
        {Level::ConstructionTable, "capsule", {24, 25}},
        {Level::EngineeringTable, "upgrade", {56, 57}},
        {Level::EngineeringTable, "brass", {56}},  // only an input
        {Level::ConstructionTable, "nothing like this", {}},
    };
    for (const Case& c : cases) {
        // The query is compared afterwards to show that `search` leaves its argument as it was.
        const std::string query = c.query;
        EXPECT_EQ(ids(itemRecipeRegistry.search(c.level, query)), c.ids) << c.query;
        EXPECT_EQ(query, c.query);
    }
    // Any result at the inventory level must itself have level 0.
    for (const ItemRecipe* found : itemRecipeRegistry.search(Level::Inventory, "a")) {
        EXPECT_EQ(int(found->identity.level), 0);
    }
    // Recipe 59 matches DIAMOND through its diamond input, whatever the case.
    EXPECT_TRUE(recipe(59).matchesQuery("DIAMOND"));
    EXPECT_FALSE(recipe(59).matchesQuery("\xC4"));  // bytes above 127 are no trouble for tolower
}
