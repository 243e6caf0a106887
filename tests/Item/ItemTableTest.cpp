// The game's item table: every kind in order with its name, display name and
// stack size; the state byte forms of each kind of state.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameItems.h"
#include "Item/Battery.h"
#include "Item/Capsule.h"
#include "Item/ElectricDrill.h"
#include "Item/Item.h"
#include "Item/ItemRegistry.h"
#include "Item/MachineUpgrade.h"
#include "Item/Pickaxe.h"
#include "TestItems.h"

using test::blockStack;
using test::item;

// allItems() lists the kinds in registration order and must match this table row for row. Each row
// checks the name, the same pointer from a lookup, the display name of a one-item stack and the
// stack size. Tools, capsules, the battery, the drill and the rake stack to 1, upgrades to 64, and
// everything else to 256.
TEST(ItemTable, RegistersTheFortyNineKindsInOrder) {
    // registerGame() puts the game's kinds into the global itemRegistry.
    test::registerGame();
    struct Row {
        const char* name;
        const char* displayName;
        int maxStack;
    };
    const std::vector<Row> table = {
        {"main:block", "Block", 256},
        {"main:stick", "Stick", 256},
        {"main:brick", "Brick", 256},
        {"main:ironIngot", "Iron Ingot", 256},
        {"main:copperIngot", "Copper Ingot", 256},
        {"main:leadIngot", "Lead Ingot", 256},
        {"main:tinIngot", "Tin Ingot", 256},
        {"main:silverIngot", "Silver Ingot", 256},
        {"main:nickelIngot", "Nickel Ingot", 256},
        {"main:goldIngot", "Gold Ingot", 256},
        {"main:steelIngot", "Steel Ingot", 256},
        {"main:brassIngot", "Brass Ingot", 256},
        {"main:bronzeIngot", "Bronze Ingot", 256},
        {"main:ironDust", "Iron Dust", 256},
        {"main:copperDust", "Copper Dust", 256},
        {"main:leadDust", "Lead Dust", 256},
        {"main:tinDust", "Tin Dust", 256},
        {"main:silverDust", "Silver Dust", 256},
        {"main:nickelDust", "Nickel Dust", 256},
        {"main:goldDust", "Gold Dust", 256},
        {"main:steelDust", "Steel Dust", 256},
        {"main:brassDust", "Brass Dust", 256},
        {"main:bronzeDust", "Bronze Dust", 256},
        {"main:uraniumDust", "Uranium Dust", 256},
        {"main:wheat", "Wheat", 256},
        {"main:brickHammer", "Brick hammer", 1},
        {"main:basicAxe", "Basic Axe", 1},
        {"main:stoneAxe", "Stone Axe", 1},
        {"main:ironAxe", "Iron Axe", 1},
        {"main:copperAxe", "Copper Axe", 1},
        {"main:steelAxe", "Steel Axe", 1},
        {"main:diamondAxe", "Diamond Axe", 1},
        {"main:stonePickaxe", "Stone Pickaxe", 1},
        {"main:ironPickaxe", "Iron Pickaxe", 1},
        {"main:copperPickaxe", "Copper Pickaxe", 1},
        {"main:steelPickaxe", "Steel Pickaxe", 1},
        {"main:diamondPickaxe", "Diamond Pickaxe", 1},
        {"main:capsuleSmallTin", "Small Tin Capsule", 1},
        {"main:capsuleLargeTin", "Large Tin Capsule", 1},
        {"main:charcoal", "Charcoal", 256},
        {"main:coal", "Coal", 256},
        {"main:screwdriver", "Screwdriver", 1},
        {"main:battery", "Battery", 1},
        {"main:coil", "Coil", 256},
        {"main:diamond", "Diamond", 256},
        {"main:speedUpgrade", "Speed upgrade", 64},
        {"main:efficiencyUpgrade", "Efficiency upgrade", 64},
        {"main:electricDrill", "Electric Drill", 1},
        {"main:rake", "Rake", 1},
    };
    const std::vector<Item*>& kinds = itemRegistry.allItems();
    ASSERT_EQ(kinds.size(), table.size());
    // size() must agree with the table's 49 rows as well.
    ASSERT_EQ(itemRegistry.size(), 49u);
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].name);
        Item* kind = kinds[i];
        EXPECT_EQ(kind->name, table[i].name);
        EXPECT_EQ(itemRegistry.getItemByName(table[i].name), kind);
        EXPECT_EQ(kind->getDisplayName(ItemStack(*kind)), table[i].displayName);
        EXPECT_EQ(kind->getMaxStackSize(), table[i].maxStack);
    }
    // A block stack is named after the block it carries, "Stone", where the block kind on its own
    // is named "Block".
    EXPECT_EQ(blockStack("main:stone").getItem()->getDisplayName(blockStack("main:stone")), "Stone");

    // The parameters of the tools, capsules and upgrades.
    struct Tool {
        const char* name;
        unsigned uses;
        float power;
    };
    // Power doubles at each step from 2 to 32, and uses go 128, 256, 256, 1024, 4096. Only the
    // stone pickaxe has noOres set.
    for (const Tool& t : {Tool{"main:stonePickaxe", 128, 2}, Tool{"main:ironPickaxe", 256, 4},
                          Tool{"main:copperPickaxe", 256, 8}, Tool{"main:steelPickaxe", 1024, 16},
                          Tool{"main:diamondPickaxe", 4096, 32}}) {
        auto* pickaxe = dynamic_cast<Pickaxe*>(itemRegistry.getItemByName(t.name));
        ASSERT_NE(pickaxe, nullptr) << t.name;
        EXPECT_EQ(pickaxe->maxUses, t.uses) << t.name;
        EXPECT_EQ(pickaxe->power, t.power) << t.name;
        EXPECT_EQ(pickaxe->noOres, std::string(t.name) == "main:stonePickaxe") << t.name;
    }
    // The small capsule holds 1024 and the large one 5000; the decoder enforces the first limit
    // below.
    EXPECT_EQ(dynamic_cast<Capsule*>(itemRegistry.getItemByName("main:capsuleSmallTin"))->getCapacity(), 1024);
    EXPECT_EQ(dynamic_cast<Capsule*>(itemRegistry.getItemByName("main:capsuleLargeTin"))->getCapacity(), 5000);
    auto* speed = dynamic_cast<MachineUpgrade*>(itemRegistry.getItemByName("main:speedUpgrade"));
    auto* efficiency = dynamic_cast<MachineUpgrade*>(itemRegistry.getItemByName("main:efficiencyUpgrade"));
    ASSERT_TRUE(speed && efficiency);
    // A speed upgrade adds 4 speed and no efficiency; an efficiency upgrade adds 1 efficiency and
    // no speed.
    EXPECT_EQ(std::pair(speed->speed, speed->efficiency), std::pair(4, 0));
    EXPECT_EQ(std::pair(efficiency->speed, efficiency->efficiency), std::pair(0, 1));

    // Registering the game's items again leaves the count at 49.
    itemRegistry.registerAllItems();
    EXPECT_EQ(itemRegistry.size(), 49u) << "a second call registers nothing";
}

namespace {

// Builds a one-item stack of the named kind and charges it through the energy interface; the name
// must be a kind that has one.
ItemStack charged(const std::string& name, int joules) {
    ItemStack stack = item(name);
    dynamic_cast<IEnergyContainingItem*>(stack.getItem())->pushEnergy(stack, joules);
    return stack;
}

// uses() returns a reference into the stack's state, so assigning to it sets the wear.
ItemStack worn(const std::string& name, int uses) {
    ItemStack stack = item(name);
    dynamic_cast<BasicTool*>(stack.getItem())->uses(stack) = uses;
    return stack;
}

// Builds a one-item capsule stack filled with the named fluid.
ItemStack filled(const std::string& name, const std::string& fluid, int ml) {
    ItemStack stack = item(name);
    dynamic_cast<Capsule*>(stack.getItem())->pushFluid(stack, fluid, ml);
    return stack;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Joins byte pieces in order, to build expected encodings from names, 0 bytes and numbers.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace

// Kinds without state write one 0 byte. A block stack writes its block's name and a 0. A capsule
// writes the fluid name, a 0 and the amount, so an empty capsule is five zero bytes. Numbers are
// 32-bit little-endian: 300 uses are 0x2c 0x01 0 0, 1234 J is 0xd2 0x04 0 0, 20000 J is 0x20 0x4e
// 0 0, and 900 of oil is 0x84 0x03 0 0.
TEST(ItemTable, StateByteFormsPerKind) {
    struct Case {
        const char* what;
        ItemStack stack;
        Bytes state;  // what follows the name, its 0x00 and the count byte
    };
    const std::vector<Case> cases = {
        {"plain item", item("main:stick", 3), {0}},
        {"coil", item("main:coil"), {0}},
        {"upgrade", item("main:speedUpgrade", 64), {0}},
        {"rake", item("main:rake"), {0}},
        {"new tool", item("main:basicAxe"), {0, 0, 0, 0}},
        {"worn tool", worn("main:diamondPickaxe", 300), {0x2c, 0x01, 0, 0}},
        {"brick hammer", worn("main:brickHammer", 32), {32, 0, 0, 0}},
        {"battery", charged("main:battery", 1234), {0xd2, 0x04, 0, 0}},
        {"full drill", charged("main:electricDrill", 20000), {0x20, 0x4e, 0, 0}},
        {"block item", blockStack("main:stone", 5), concat({text("main:stone"), {0}})},
        {"empty capsule", item("main:capsuleSmallTin"), {0, 0, 0, 0, 0}},
        {"capsule", filled("main:capsuleLargeTin", "main:oil", 900),
         concat({text("main:oil"), {0, 0x84, 0x03, 0, 0}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes = serialize(c.stack);
        const std::string& name = c.stack.getItem()->name;
        // The count byte is the count minus one, for example 2 for three sticks and 63 for 64
        // upgrades.
        const Bytes expected = concat({text(name), {0, uint8_t(c.stack.getCount() - 1)}, c.state});
        EXPECT_EQ(bytes, expected);
        ItemStack back;
        // Each form must decode back to an equal stack and consume every byte.
        EXPECT_EQ(deserialize(bytes.data(), bytes.size(), back), bytes.size());
        EXPECT_EQ(back, c.stack);
    }
}

// Refused are basic axe wear 9 (8 passes) and a battery at 0x1389 = 5001 J (5000 passes). So is a
// small capsule with 0x0401 = 1025 of water (1024 passes). Negative 32-bit values are refused too.
TEST(ItemTable, StatesOutsideTheirRangeAreRefused) {
    test::registerGame();
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Builds a one-item stack, count byte 0, followed by the given state; the two-rakes case
    // writes count byte 1 instead, two in a kind that stacks to 1.
    auto stackBytes = [](const std::string& name, Bytes state) { return concat({text(name), {0, 0}, state}); };
    const std::vector<Case> cases = {
        {"tool worn past its uses", stackBytes("main:basicAxe", {9, 0, 0, 0})},
        {"negative wear", stackBytes("main:stoneAxe", {0xff, 0xff, 0xff, 0xff})},
        {"battery above 5000 J", stackBytes("main:battery", {0x89, 0x13, 0, 0})},
        {"drill with negative charge", stackBytes("main:electricDrill", {0xff, 0xff, 0xff, 0xff})},
        {"capsule above its capacity", concat({stackBytes("main:capsuleSmallTin", text("main:water")),
                                               {0, 0x01, 0x04, 0, 0}})},
        {"two rakes", concat({text("main:rake"), {0, 1, 0}})},
    };
    for (const Case& c : cases) {
        ItemStack stack;
        EXPECT_EQ(deserialize(c.bytes.data(), c.bytes.size(), stack), 0u) << c.what;
    }
    // The edges of each range are fine.
    for (const Bytes& ok : {stackBytes("main:basicAxe", {8, 0, 0, 0}), stackBytes("main:battery", {0x88, 0x13, 0, 0}),
                            concat({stackBytes("main:capsuleSmallTin", text("main:water")), {0, 0, 4, 0, 0}})}) {
        ItemStack stack;
        EXPECT_EQ(deserialize(ok.data(), ok.size(), stack), ok.size());
    }
}

// Block names such as main:stone are not item names, so they find nothing here either.
TEST(ItemTable, ABlockItemWithoutBlockIsNotAWholeItem) {
    test::registerGame();
    // What a player may ask for by name: everything but the block item, which
    // means nothing without the block it carries.
    EXPECT_EQ(itemRegistry.getWholeItemByName("main:block"), nullptr);
    EXPECT_EQ(itemRegistry.getWholeItemByName("main:stone"), nullptr);
    EXPECT_EQ(itemRegistry.getWholeItemByName("main:coal"), itemRegistry.getItemByName("main:coal"));
    EXPECT_EQ(itemRegistry.getWholeItemByName("main:rake"), itemRegistry.getItemByName("main:rake"));

    // A stack that carries no block anyway is inert.
    test::GameWorld world;
    // A block-kind stack of 256 carrying no block is still named "Block" and has no grinding
    // output.
    Item* blockItem = itemRegistry.getItemByName("main:block");
    ItemStack bare(*blockItem, 256);
    EXPECT_EQ(blockItem->getDisplayName(bare), "Block");
    EXPECT_TRUE(blockItem->getGrindingOutput(bare).isEmpty());
    world.player(bare);
    // Using it at the origin leaves air at (0, 0, 1), and the player still holds all 256.
    world.use(0, 0, 0, 5);
    EXPECT_EQ(world->nameAt(0, 0, 1), "main:air");
    EXPECT_EQ(world.thePlayer->holdingStack().getCount(), 256);
}
