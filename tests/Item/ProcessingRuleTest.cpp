// Fuel, smelting and macerator rules with the game's tables.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameItems.h"
#include "Item/FuelRules.h"
#include "Item/MaceratorRules.h"
#include "Item/SmeltingRules.h"

using test::blockStack;
using test::item;

// Checks the game's fuel, smelting and macerator rules against tables of cases, each an item or
// block stack with the result it should give. Fuel cases expect a tick count per item, where 0
// means no fuel, and `isValidFuel` must agree with a nonzero count. Smelting and macerator cases
// compare the `describe()` text of the result, where "empty" means no result. One test builds its
// own fuel registry to show that a repeated registration keeps the largest amount and that
// `shutdown` removes coal as fuel.
TEST(ProcessingRules, FuelAmountsPerItem) {
    struct Case {
        ItemStack stack;
        unsigned ticks;  // 0: not fuel
    };
    // Every block whose name ends in Log gives 80 ticks, planks 150 and sticks 30, and the count
    // of the stack never scales the amount.
    const std::vector<Case> cases = {
        {blockStack("main:oakLog"), 80},
        {blockStack("main:birchLog", 64), 80},
        {blockStack("main:cactusLog"), 80},
        {blockStack("main:planks"), 150},
        {item("main:stick"), 30},
        {item("main:stick", 10), 30},  // per item, whatever the count
        {item("main:charcoal"), 300},
        {item("main:coal"), 1200},
        {ItemStack(), 0},
        {blockStack("main:coalOre"), 0},
        {blockStack("main:planksStairs"), 0},
        {blockStack("main:leaves"), 0},
        {item("main:wheat"), 0},
        {item("main:block"), 0},  // a block item without block
    };
    for (const Case& c : cases) {
        // The loop body is shared by all cases, so the trace labels a failure with the stack that
        // caused it.
        SCOPED_TRACE(test::describe(c.stack));
        // A nonzero tick count is the expected answer for validity, so the two queries are checked
        // to agree for every case.
        EXPECT_EQ(fuelRuleRegistry.isValidFuel(c.stack), c.ticks != 0);
        EXPECT_EQ(fuelRuleRegistry.getFuelAmount(c.stack), c.ticks);
    }
}

TEST(ProcessingRules, FuelNamesAreMatchedByTheirEndAndTheLargestAmountWins) {
    test::registerGame();
    // Pure names that merely contain "Log", and items named so, are no fuel.
    struct Named : Block {
        using Block::Block;
        // The overrides do nothing; these blocks exist only for their names.
        void render(ChunkRenderer&, int, int, int, uint8_t) const override {}
        void registerTextures(BlockAtlas&) override {}
        BlockAtlas::Texture getIcon() const override { return {}; }
        bool isFullyOpaque() const override { return true; }
    };
    // Both ids contain log, but only mossyLog's id ends in Log, so only it is accepted below.
    Named logPile("main:logPile", "Log pile", 1), mossyLog("main:mossyLog", "Mossy log", 1);
    LogFuelRule logs;
    EXPECT_FALSE(logs.isValidFuel(logPile.toItemStack(1)));
    EXPECT_TRUE(logs.isValidFuel(mossyLog.toItemStack(1)));

    FuelRuleRegistry registry;
    // Registered with 1200, 5000 and 10, the answer is 5000: neither the first nor the last value,
    // so the registry keeps the largest instead of overwriting.
    registry.registerBasicFuel(item("main:coal"), 1200);
    registry.registerBasicFuel(item("main:coal"), 5000);
    registry.registerBasicFuel(item("main:coal"), 10);
    EXPECT_EQ(registry.getFuelAmount(item("main:coal")), 5000u);
    // This registry is local, so shutting it down leaves the global one used by the other tests
    // untouched.
    registry.shutdown();
    EXPECT_FALSE(registry.isValidFuel(item("main:coal")));
}

TEST(ProcessingRules, SmeltingResults) {
    struct Case {
        ItemStack stack;
        std::string result;  // "empty": cannot be smelted
    };
    // Ores and dusts give one ingot whatever their count, for example 3 copper ore give 1 ingot;
    // planks give 2 charcoal; coal ore, the X ores, uranium dust and finished ingots give nothing.
    const std::vector<Case> cases = {
        {blockStack("main:copperOre", 3), "main:copperIngot 1"},
        {blockStack("main:leadOre"), "main:leadIngot 1"},
        {blockStack("main:tinOre"), "main:tinIngot 1"},
        {blockStack("main:silverOre"), "main:silverIngot 1"},
        {blockStack("main:nickelOre"), "main:nickelIngot 1"},
        {blockStack("main:goldOre"), "main:goldIngot 1"},
        {blockStack("main:stoneIronOre"), "main:ironIngot 1"},
        {blockStack("main:planks"), "main:charcoal 2"},
        {blockStack("main:sand"), "main:glass 1"},
        {blockStack("main:coalOre"), "empty"},
        {blockStack("main:uraniumOreX"), "empty"},
        {blockStack("main:diamondOreX"), "empty"},
        {blockStack("main:stone"), "empty"},
        {item("main:ironDust"), "main:ironIngot 1"},
        {item("main:brassDust", 7), "main:brassIngot 1"},
        {item("main:bronzeDust"), "main:bronzeIngot 1"},
        {item("main:steelDust"), "main:steelIngot 1"},
        {item("main:uraniumDust"), "empty"},
        {item("main:ironIngot"), "empty"},
        {ItemStack(), "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::describe(c.stack));
        EXPECT_EQ(smeltingRuleRegistry.canSmelt(c.stack), c.result != "empty");
        EXPECT_EQ(test::describe(smeltingRuleRegistry.getSmeltingResult(c.stack)), c.result);
    }
    // `getIngotFor` works on a name: gold ore maps to the same item that `item("main:goldIngot")`
    // holds, while uranium ore and the short name "Or" have no ingot.
    EXPECT_EQ(OreSmeltingRule::getIngotFor("main:goldOre"), item("main:goldIngot").getItem());
    EXPECT_EQ(OreSmeltingRule::getIngotFor("main:uraniumOre"), nullptr);
    EXPECT_EQ(OreSmeltingRule::getIngotFor("Or"), nullptr);
}

TEST(ProcessingRules, MaceratorResults) {
    struct Case {
        ItemStack stack;
        std::string output;
    };
    // Ores grind to 2 of their dust, or to coal and diamond directly, whatever the count of the
    // stack; ingots grind to 1 dust; dust, sticks, stone and bricks give nothing.
    const std::vector<Case> cases = {
        {blockStack("main:coalOre"), "main:coal 2"},        // grinding comes before the ore rule
        {blockStack("main:diamondOreX"), "main:diamond 2"},
        {blockStack("main:uraniumOreX"), "main:uraniumDust 2"},
        {blockStack("main:copperOre"), "main:copperDust 2"},
        {blockStack("main:leadOre"), "main:leadDust 2"},
        {blockStack("main:tinOre"), "main:tinDust 2"},
        {blockStack("main:silverOre"), "main:silverDust 2"},
        {blockStack("main:nickelOre"), "main:nickelDust 2"},
        {blockStack("main:goldOre", 5), "main:goldDust 2"},
        {blockStack("main:stoneIronOre"), "main:ironDust 2"},
        {item("main:tinIngot"), "main:tinDust 1"},
        {item("main:copperIngot", 10), "main:copperDust 1"},
        {item("main:brassIngot"), "main:brassDust 1"},
        {item("main:steelIngot"), "main:steelDust 1"},
        {item("main:stick"), "empty"},
        {item("main:tinDust"), "empty"},
        {blockStack("main:stone"), "empty"},
        {blockStack("main:stoneBricks"), "empty"},
        {ItemStack(), "empty"},
    };
    for (const Case& c : cases) {
        // The stack goes into the failure message with `<<` here, instead of through a scoped
        // trace.
        EXPECT_EQ(test::describe(maceratorRuleRegistry.getMaceratorOutput(c.stack)), c.output)
            << test::describe(c.stack);
    }
}
