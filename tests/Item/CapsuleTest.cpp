// Capsules: scooping fluid cells, filling and emptying, their icon column.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameItems.h"
#include "Item/Capsule.h"
#include "Presentation/ToolTip.h"

using test::item;

namespace {

// A reference dynamic_cast throws std::bad_cast for an item that is not a capsule.
Capsule& capsuleOf(const ItemStack& stack) { return dynamic_cast<Capsule&>(*stack.getItem()); }

ItemStack filled(const std::string& kind, const std::string& fluid, int ml) {
    ItemStack stack = item(kind);
    // Sets the fluid name and amount directly, rather than through pushFluid.
    capsuleOf(stack).writableState(stack) = CapsuleState{fluid, ml};
    return stack;
}

// The result is "fluid ml", so a capsule with no fluid name reads " 0".
std::string state(const ItemStack& stack) {
    const Capsule& capsule = capsuleOf(stack);
    return capsule.getFluidName(stack) + " " + std::to_string(capsule.amount(stack));
}

}  // namespace

TEST(Capsules, ScoopFluidCellsInFrontOfTheUsedFace) {
    test::GameWorld world;
    struct Case {
        const char* what;
        std::string fluidBefore;
        int mlBefore;
        const char* cell;
        int meta;
        std::string after;       // capsule "fluid ml"
        const char* cellAfter;   // block left in the cell
        int metaAfter;
    };
    // A full cell (meta 255) holds 256 ml, so a cell holds meta + 1 ml. At 900 ml the capsule
    // takes 124 ml to reach 1024, which leaves 132 ml, or meta 131. A shallow cell with meta 9
    // gives 10 ml and becomes air. A capsule holding oil refuses water, but once emptied it takes
    // water and its name changes.
    const std::vector<Case> cases = {
        {"empty on a full water cell", "", 0, "main:waterBlock", 255, "main:water 256", "main:air", 0},
        {"second full cell", "main:water", 256, "main:waterBlock", 255, "main:water 512", "main:air", 0},
        {"900 ml leaves part of the cell", "main:water", 900, "main:waterBlock", 255, "main:water 1024",
         "main:waterBlock", 131},
        {"full capsule takes nothing", "main:water", 1024, "main:waterBlock", 255, "main:water 1024",
         "main:waterBlock", 255},
        {"a shallow cell", "main:water", 100, "main:waterBlock", 9, "main:water 110", "main:air", 0},
        {"oil on water changes nothing", "main:oil", 10, "main:waterBlock", 255, "main:oil 10", "main:waterBlock",
         255},
        {"an emptied oil capsule takes water", "main:oil", 0, "main:waterBlock", 255, "main:water 256", "main:air",
         0},
        {"no fluid in front", "", 0, "main:stone", 0, " 0", "main:stone", 0},
    };
    // Each case gets its own column, two cells apart, with stone at z = 0 and the fluid cell above
    // it at z = 1.
    int x = -20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world->put(x, 0, 0, "main:stone");
        world->put(x, 0, 1, c.cell, uint8_t(c.meta));
        world.player(filled("main:capsuleSmallTin", c.fluidBefore, c.mlBefore));
        world.use(x, 0, 0, 5);  // the top face of the stone: the cell above
        EXPECT_EQ(state(world.thePlayer->holdingStack()), c.after);
        EXPECT_EQ(world->nameAt(x, 0, 1), c.cellAfter);
        EXPECT_EQ(world->getBlockMeta(x, 0, 1), c.metaAfter);
        x += 2;
    }
}

TEST(Capsules, FillAndEmptyByFluidName) {
    ItemStack small = item("main:capsuleSmallTin");
    Capsule& capsule = capsuleOf(small);
    // pushFluid returns the amount it accepted, so 2000 ml into an empty small capsule gives its
    // capacity of 1024.
    EXPECT_EQ(capsule.pushFluid(small, "main:water", 2000), 1024);
    EXPECT_EQ(state(small), "main:water 1024");

    ItemStack water = filled("main:capsuleSmallTin", "main:water", 10);
    // A capsule holding a different fluid neither accepts nor gives it. Pulling 100 ml from 10 ml
    // returns only 10.
    EXPECT_EQ(capsule.pushFluid(water, "main:oil", 100), 0);
    EXPECT_EQ(capsule.pullFluid(water, "main:oil", 100), 0);
    EXPECT_EQ(capsule.pullFluid(water, "main:water", 100), 10);
    EXPECT_EQ(state(water), "main:water 0") << "keeps the name of its last fluid";
    EXPECT_EQ(capsule.pushFluid(water, "main:petrol", 5), 5);
    EXPECT_EQ(state(water), "main:petrol 5");

    ItemStack unknown = item("main:capsuleLargeTin");
    // A fluid name that is not known is refused entirely, and the capsule stays nameless.
    EXPECT_EQ(capsuleOf(unknown).pushFluid(unknown, "main:lava", 5), 0) << "no fluid of that name";
    EXPECT_EQ(state(unknown), " 0");

    // Only empty capsules match, whatever they last held.
    EXPECT_TRUE(capsule.canMerge(filled("main:capsuleSmallTin", "main:water", 0), item("main:capsuleSmallTin")));
    EXPECT_FALSE(capsule.canMerge(small, item("main:capsuleSmallTin")));
    // Even two empty capsules do not merge when they are of different kinds.
    EXPECT_FALSE(capsule.canMerge(item("main:capsuleSmallTin"), item("main:capsuleLargeTin")));
}

TEST(Capsules, IconColumnAndToolTip) {
    struct Case {
        const char* kind;
        int ml;
        int height, width, offsetX;
    };
    // The heights fit floor(ml * 5 / capacity): small (1024 ml) 204 gives 0, 205 gives 1, and 1024
    // gives 5; large (5000 ml) 999 gives 0. Width and offset depend only on the kind.
    for (const Case& c : {Case{"main:capsuleSmallTin", 204, 0, 2, 3}, Case{"main:capsuleSmallTin", 205, 1, 2, 3},
                          Case{"main:capsuleSmallTin", 1024, 5, 2, 3}, Case{"main:capsuleLargeTin", 999, 0, 4, 2},
                          Case{"main:capsuleLargeTin", 5000, 5, 4, 2}}) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.ml));
        ItemStack stack = filled(c.kind, "main:water", c.ml);
        Capsule::FluidColumn column = capsuleOf(stack).fluidColumn(stack);
        EXPECT_TRUE(column.shown);
        EXPECT_EQ(column.height, c.height);
        EXPECT_EQ(column.width, c.width);
        EXPECT_EQ(column.offsetX, c.offsetX);
    }
    ItemStack empty = item("main:capsuleSmallTin");
    EXPECT_FALSE(capsuleOf(empty).fluidColumn(empty).shown) << "only the icon";

    // The first tooltip line reads amount/capacity ml, then the fluid's display name (main:oil
    // shows as "Crude oil"); with no fluid the name is empty and a trailing space remains.
    auto line = [](const ItemStack& stack) {
        ToolTip tip;
        stack.getItem()->getExtraToolTipLines(stack, tip);
        return tip.lines.at(0).text;
    };
    EXPECT_EQ(line(empty), "0/1024 ml ");
    EXPECT_EQ(line(filled("main:capsuleLargeTin", "main:oil", 900)), "900/5000 ml Crude oil");
}
