// Hand tools: wear, effectiveness per block, harvesting, tree felling and the rake.
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "Block/Block.h"
#include "Block/BlockRegistry.h"
#include "GameItems.h"
#include "Item/Axe.h"
#include "Item/BasicTool.h"
#include "Item/ElectricDrill.h"
#include "Item/ITool.h"
#include "Item/ItemRegistry.h"
#include "Presentation/ToolTip.h"

using test::blockStack;
using test::item;

namespace {

// Sets the tool's spent uses directly through the reference uses() returns; the tool tip shows
// maxUses minus this count as uses left.
ItemStack worn(const std::string& name, int uses) {
    ItemStack stack = item(name);
    dynamic_cast<BasicTool&>(*stack.getItem()).uses(stack) = uses;
    return stack;
}

int usesOf(const ItemStack& stack) { return dynamic_cast<BasicTool&>(*stack.getItem()).uses(stack); }

// Any item that is not an ITool makes the dynamic_cast throw std::bad_cast.
ITool& toolOf(const ItemStack& stack) { return dynamic_cast<ITool&>(*stack.getItem()); }

// Registers the game first, so a test may look blocks up before any world exists.
Block& blockNamed(const std::string& name) {
    test::registerGame();
    EXPECT_TRUE(blockRegistry.isValidBlock(name)) << name;
    return *blockRegistry.getBlockByName(name);
}

// Collects only the extra lines an item adds to its tool tip, as plain texts in order.
std::vector<std::string> tipLines(const ItemStack& stack) {
    ToolTip tip;
    stack.getItem()->getExtraToolTipLines(stack, tip);
    std::vector<std::string> texts;
    for (const ToolTip::Line& line : tip.lines) texts.push_back(line.text);
    return texts;
}

// Ticks the player's digging needs: the power added per tick until the
// progress reaches the hardness.
int digTicks(const ItemStack& stack, Block& block) {
    float progress = 0;
    int ticks = 0;
    // A power of 0 would never end the loop; every tool measured below has power 1 or more.
    // Example: stone at hardness 200 with a diamond pickaxe's 32 per tick reaches 192 after 6
    // ticks and 224 after 7, so 7.
    while (progress < block.hardness) {
        progress += toolOf(stack).getPowerAgainst(stack, block);
        ++ticks;
    }
    return ticks;
}

}  // namespace

TEST(HandTools, WearBarAndToolTipFollowTheUsesLeft) {
    // The colours are compared exactly, so these are the values wearBar yields at each stage
    // shown.
    const glm::vec4 green{0.0707f, 1.0f, 0.0707f, 1.0f}, yellow{0.4563f, 0.4563f, 0.0f, 1.0f},
        red{1.0f, 0.0707f, 0.0707f, 1.0f};
    struct Case {
        int spent;
        bool shown;
        int width;
        glm::vec4 color;
        bool digsLogs;
    };
    // The basic axe has 8 uses.
    for (const Case& c : {Case{0, false, 0, {}, true}, Case{1, true, 7, green, true}, Case{4, true, 4, yellow, true},
                          Case{7, true, 1, red, true}, Case{8, true, 0, red, false}}) {
        // The cases show the bar hidden only when unworn, its width equal to the uses left, and
        // its colour moving from green to yellow to red; at 8 of 8 spent the axe can no longer dig
        // logs, while its tip still shows 0/8.
        SCOPED_TRACE(c.spent);
        ItemStack axe = worn("main:basicAxe", c.spent);
        BasicTool::WearBar bar = dynamic_cast<BasicTool&>(*axe.getItem()).wearBar(axe);
        EXPECT_EQ(bar.shown, c.shown);
        if (c.shown) {
            EXPECT_EQ(bar.width, c.width);
            EXPECT_EQ(bar.color, c.color);
        }
        EXPECT_EQ(toolOf(axe).canDig(axe, blockNamed("main:oakLog")), c.digsLogs);
        EXPECT_EQ(tipLines(axe), (std::vector<std::string>{"Uses left: " + std::to_string(8 - c.spent) + "/8",
                                                            "Power: 1"}));
    }
    // The iron pickaxe has 256 uses and power 4; the brick hammer's tip has no power line at all.
    EXPECT_EQ(tipLines(worn("main:ironPickaxe", 6)), (std::vector<std::string>{"Uses left: 250/256", "Power: 4"}));
    EXPECT_EQ(tipLines(item("main:brickHammer")), (std::vector<std::string>{"Uses left: 32/32"}));
}

TEST(HandTools, WhatEachToolDigsAndHowFast) {
    struct Case {
        const char* tool;
        const char* block;
        bool digs;
        float power;
    };
    const std::vector<Case> cases = {
        {"main:stoneAxe", "main:planks", true, 2},
        {"main:stoneAxe", "main:planksStairs", true, 1},  // allowed by its name, not effective
        {"main:stoneAxe", "main:oakLog", true, 2},
        {"main:stoneAxe", "main:birchLog", true, 2},
        {"main:stoneAxe", "main:leaves", true, 2},
        {"main:stoneAxe", "main:stone", false, 1},
        {"main:stoneAxe", "main:sand", true, 1},  // dug by hand
        {"main:stonePickaxe", "main:coalOre", false, 2},
        {"main:stonePickaxe", "main:stoneIronOre", true, 2},
        {"main:stonePickaxe", "main:stoneBricks", true, 2},
        {"main:stonePickaxe", "main:brownBricks", true, 2},
        {"main:stonePickaxe", "main:sand", true, 2},  // full power also on hand-dug blocks
        {"main:stonePickaxe", "main:diamondOreX", false, 2},
        {"main:stonePickaxe", "main:planks", false, 2},
        {"main:ironPickaxe", "main:coalOre", true, 4},
        {"main:ironPickaxe", "main:diamondOreX", false, 4},
        {"main:copperPickaxe", "main:uraniumOreX", false, 8},
        {"main:steelPickaxe", "main:diamondOreX", true, 16},
        {"main:diamondPickaxe", "main:uraniumOreX", true, 32},
        {"main:brickHammer", "main:stone", true, 1},
        {"main:brickHammer", "main:stoneBricks", false, 1},
        {"main:brickHammer", "main:coalOre", false, 1},
        {"main:brickHammer", "main:clay", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " on " + c.block);
        ItemStack tool = item(c.tool);
        Block& target = blockNamed(c.block);
        EXPECT_EQ(toolOf(tool).canDig(tool, target), c.digs);
        // Pickaxes report their full power even on blocks they cannot dig, while the stone axe
        // falls back to 1 on blocks it is not made for; the pickaxe tiers double from 2 to 32.
        EXPECT_EQ(toolOf(tool).getPowerAgainst(tool, target), c.power);
    }
    // A worn-out tool still digs what a hand digs, and nothing else.
    for (const char* tool : {"main:stonePickaxe", "main:brickHammer", "main:basicAxe"}) {
        // maxUses read from a fresh stack of the same tool marks every use as spent.
        ItemStack spent = worn(tool, int(dynamic_cast<BasicTool&>(*item(tool).getItem()).maxUses));
        EXPECT_TRUE(toolOf(spent).canDig(spent, blockNamed("main:sand"))) << tool;
        EXPECT_FALSE(toolOf(spent).canDig(spent, blockNamed("main:stone"))) << tool;
        EXPECT_FALSE(toolOf(spent).canDig(spent, blockNamed("main:planks"))) << tool;
    }
    // Stone has hardness 200.
    EXPECT_EQ(digTicks(item("main:stonePickaxe"), blockNamed("main:stone")), 100);
    // 200 at 2 per tick takes exactly 100 ticks with the stone pickaxe.
    EXPECT_EQ(digTicks(item("main:diamondPickaxe"), blockNamed("main:stone")), 7);
    // At power 1 the loop runs 30 ticks, so sand's hardness is above 29 and at most 30.
    EXPECT_EQ(digTicks(item("main:diamondAxe"), blockNamed("main:sand")), 30) << "not effective: 1 per tick";
}

TEST(HandTools, HarvestWearsOnlyOnBlocksThatNeedTheTool) {
    test::GameWorld world;
    world->put(0, 0, 0, "main:stone");
    world->put(1, 0, 0, "main:sand");
    world->put(2, 0, 0, "main:oakLog");  // placed by a player: meta 0
    world->put(2, 0, 1, "main:oakLog");
    ItemStack pickaxe = item("main:stonePickaxe");
    // Stone costs the pickaxe a use; sand, dug by hand, costs none, so one use is spent over both
    // harvests.
    toolOf(pickaxe).harvest(pickaxe, *world, 0, 0, 0);
    toolOf(pickaxe).harvest(pickaxe, *world, 1, 0, 0);
    EXPECT_EQ(usesOf(pickaxe), 1);
    EXPECT_EQ(world->nameAt(0, 0, 0), "main:air");
    EXPECT_EQ(world->nameAt(1, 0, 0), "main:air");
    // The drops come back in harvest order, one stack per broken block.
    EXPECT_EQ(world.takeDrops(), (std::vector<std::string>{"main:stone 1", "main:sand 1"}));

    // A player's log comes down alone.
    ItemStack axe = item("main:ironAxe");
    // A log of meta 0 is broken alone: the log above it stays, and the axe spends one use.
    toolOf(axe).harvest(axe, *world, 2, 0, 0);
    EXPECT_EQ(world->nameAt(2, 0, 0), "main:air");
    EXPECT_EQ(world->nameAt(2, 0, 1), "main:oakLog");
    EXPECT_EQ(usesOf(axe), 1);

    // The brick hammer wears on stone like any tool.
    world->put(3, 0, 0, "main:stone");
    // At 31 of 32 spent, breaking stone spends the last use, after which the hammer can no longer
    // dig stone.
    ItemStack hammer = worn("main:brickHammer", 31);
    toolOf(hammer).harvest(hammer, *world, 3, 0, 0);
    EXPECT_EQ(usesOf(hammer), 32);
    EXPECT_FALSE(toolOf(hammer).canDig(hammer, blockNamed("main:stone")));
}

// A harvest whose break the world refuses (the cell's chunk is not loaded)
// neither wears a tool nor costs a charge; the same harvest where the chunk
// is loaded does.
TEST(HandTools, AHarvestTheWorldRefusesUsesNothing) {
    test::GameWorld world;
    ItemStack drill = item("main:electricDrill");
    dynamic_cast<const ElectricDrill&>(*drill.getItem()).pushEnergy(drill, 10);
    // tool is a fresh copy in each iteration, so the comparison with before sees only what this
    // iteration's two harvests did.
    for (ItemStack tool : {item("main:stonePickaxe"), item("main:ironAxe"), drill}) {
        SCOPED_TRACE(test::describe(tool));
        const ItemStack before = tool;
        toolOf(tool).harvest(tool, *world, 1000, 1000, 1000);
        EXPECT_TRUE(tool == before);
        // The stone is put back at the origin each time, since the previous iteration turned it to
        // air.
        world->put(0, 0, 0, "main:stone");
        toolOf(tool).harvest(tool, *world, 0, 0, 0);
        EXPECT_EQ(world->nameAt(0, 0, 0), "main:air");
        // The iron axe also changes after breaking stone, a block it cannot dig by the cases
        // above.
        EXPECT_TRUE(tool != before) << "the tool used nothing on a break that happened";
    }
}

namespace {

// Builds a tree as the world generator does: a rooted trunk of grown logs
// (meta 1) from z0 up to top - 1 and a leaf ball (meta 0) of the radius
// around the trunk's top cell.
void growTree(test::TestLocalWorld& world, int x, int y, int z0, int top, int radius) {
    // The leaf ball is filled first and the trunk second, so the logs overwrite the leaves on the
    // trunk's cells; the trunk loop starts at z0 - 1, one cell below z0.
    for (int dz = -radius; dz <= radius; ++dz)
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx)
                if (dx * dx + dy * dy + dz * dz <= radius * radius) world.put(x + dx, y + dy, top - 1 + dz, "main:leaves");
    for (int z = z0 - 1; z < top; ++z) world.put(x, y, z, "main:oakLog", 1);
}

std::set<std::tuple<int, int, int, std::string>> solidCells(test::TestLocalWorld& world, int radius) {
    // Ranges are half-open, from -radius up to radius - 1 on each axis, so cells at +radius are
    // not seen.
    std::set<std::tuple<int, int, int, std::string>> cells;
    for (int z = -radius; z < radius; ++z)
        for (int y = -radius; y < radius; ++y)
            for (int x = -radius; x < radius; ++x)
                if (world.nameAt(x, y, z) != "main:air") cells.insert({x, y, z, world.nameAt(x, y, z)});
    return cells;
}

}  // namespace

TEST(HandTools, AnAxeFellsAGrownTreeUpwardsAndSidewaysOnly) {
    test::GameWorld world;
    // With radius 2 the ball centres on z = 7 and holds 33 cells, 1 + 6 + 12 + 8 + 6 by squared
    // distance 0 to 4; the trunk replaces those at z 5, 6 and 7.
    growTree(*world, 0, 0, 0, 8, 2);  // trunk z -1..7, leaves around z = 7
    world->put(1, 0, 1, "main:leaves");  // beside the trunk below the cut
    // This log touches the leaf at (2, 0, 7), which lies at distance 2 from the ball's centre and
    // so is part of the ball.
    world->put(3, 0, 7, "main:oakLog");  // a player's log touching the leaves
    // Trunk z -1..7 (9 logs), 30 leaves (the trunk takes 3 of the ball's
    // 33 cells), the low leaf and the player's log.
    ASSERT_EQ(solidCells(*world, 16).size(), 9u + 30u + 2u);
    ItemStack axe = item("main:stoneAxe");
    // Cutting at z = 2 removes the trunk from there up and every leaf joined to it, but not the
    // logs below, the leaf beside them at z = 1 that could only be reached by going down, or the
    // meta-0 log touching the leaves.
    toolOf(axe).harvest(axe, *world, 0, 0, 2);

    EXPECT_EQ(usesOf(axe), 1) << "the whole tree costs one use";
    const std::set<std::tuple<int, int, int, std::string>> left = {
        {0, 0, -1, "main:oakLog"}, {0, 0, 0, "main:oakLog"}, {0, 0, 1, "main:oakLog"},
        {1, 0, 1, "main:leaves"},  {3, 0, 7, "main:oakLog"},
    };
    EXPECT_EQ(solidCells(*world, 16), left);
}

TEST(HandTools, FellingStopsAtItsBoundInALeafyForest) {
    test::GameWorld world;
    // A 64 x 64 roof of leaves joins everything below it.
    for (int y = -32; y < 32; ++y)
        for (int x = -32; x < 32; ++x) world->put(x, y, 0, "main:leaves");
    const auto& axe = dynamic_cast<const Axe&>(*item("main:diamondAxe").getItem());
    // walkTree is called on the Axe item directly, with no tool stack to wear, and returns how
    // many cells it broke.
    const int broken = axe.walkTree(*world, 0, 0, 0);
    EXPECT_GT(broken, 0);
    EXPECT_LE(broken, Axe::maxFellingCells);
    EXPECT_LT(broken, 64 * 64);
    int leavesLeft = 0;
    for (int y = -32; y < 32; ++y)
        for (int x = -32; x < 32; ++x) leavesLeft += world->nameAt(x, y, 0) == "main:leaves";
    // The count of leaves left shows that walkTree's return equals the leaves it actually removed.
    EXPECT_EQ(leavesLeft, 64 * 64 - broken);
}

TEST(HandTools, TheRakeTurnsSoilWithAirAboveIntoFarmland) {
    test::GameWorld world;
    struct Case {
        const char* ground;
        const char* above;
        int side;
        const char* result;
        int meta;
    };
    // Only side 5 on dirt or grass with air at z + 1 makes farmland, whose low two bits then hold
    // 1 from dirt and 2 from grass; every other case leaves the ground as it was.
    const std::vector<Case> cases = {
        {"main:dirt", "main:air", 5, "main:farmland", 1},   {"main:grass", "main:air", 5, "main:farmland", 2},
        {"main:dirt", "main:air", 3, "main:dirt", 0},       {"main:grass", "main:air", 4, "main:grass", 0},
        {"main:dirt", "main:stone", 5, "main:dirt", 0},     {"main:grass", "main:leaves", 5, "main:grass", 0},
        {"main:stone", "main:air", 5, "main:stone", 0},     {"main:sand", "main:air", 5, "main:sand", 0},
    };
    int x = -10;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ground) + " under " + c.above + " side " + std::to_string(c.side));
        world->put(x, 0, 0, c.ground);
        // The cell above starts as air, so only a non-air block is placed there.
        if (std::string(c.above) != "main:air") world->put(x, 0, 1, c.above);
        // The player is given a rake again before each case.
        world.player(item("main:rake"));
        world.use(x, 0, 0, c.side);
        EXPECT_EQ(world->nameAt(x, 0, 0), c.result);
        if (std::string(c.result) == "main:farmland") {
            EXPECT_EQ(world->getBlockMeta(x, 0, 0) & 3, c.meta);
        }
        EXPECT_EQ(test::describe(world.thePlayer->holdingStack()), "main:rake 1") << "never used up";
        // Steps of 2 keep each case's cells apart from the previous case's.
        x += 2;
    }
}
