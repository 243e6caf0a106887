// Stacks as values: construction, copies, equality and the click merges.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Item/Item.h"
#include "Item/ItemRegistry.h"
#include "TestItems.h"

using test::coal;
using test::iron;
using test::Flask;
using test::WearingTool;
using test::testItems;
using test::wornAxe;
using test::chargedCell;

namespace {

// Pebbles stack to 64, which the over-full click case relies on.
ItemStack pebbles(int count) { return ItemStack(testItems().pebble, count); }

}  // namespace

// Construction by name looks the kind up in the global registry; with one argument the count is 1.
TEST(ItemStack, Construction) {
    testItems();
    ItemStack byName("test:coal", 5);
    EXPECT_EQ(byName.getItem(), &testItems().coal);
    EXPECT_EQ(byName.getCount(), 5);
    EXPECT_EQ(byName.getMaxStackSize(), 256);
    EXPECT_EQ(ItemStack(testItems().coal).getCount(), 1);

    // Nothing may hold an item with count 0, nor a count without an item.
    for (const ItemStack& empty : {ItemStack(), ItemStack("main:nothing", 5), ItemStack(testItems().coal, 0)}) {
        EXPECT_TRUE(empty.isEmpty());
        EXPECT_EQ(empty.getItem(), nullptr);
        EXPECT_EQ(empty.getMaxStackSize(), 0);
    }
}

// Shrinking to zero or below, or setting the count to 0, drops the item too, so the result equals
// a default stack. A one-item tool shows the same for a stack with state.
TEST(ItemStack, TakingTheLastItemEmptiesTheStack) {
    testItems();
    ItemStack stack = wornAxe(2);
    stack.shrink(1);
    EXPECT_TRUE(stack.isEmpty());
    EXPECT_EQ(stack.getItem(), nullptr);
    EXPECT_EQ(stack, ItemStack());

    ItemStack three = coal(3);
    three.shrink(5);
    EXPECT_EQ(three, ItemStack());
    ItemStack some = coal(3);
    some.setCount(0);
    EXPECT_EQ(some.getItem(), nullptr);
}

// Copies and assignments carry their own copy of the state, so wearing one leaves the other's uses
// unchanged.
TEST(ItemStack, CopiesOwnTheirState) {
    testItems();
    const WearingTool& axeKind = testItems().axe;
    ItemStack original = wornAxe(2);
    ItemStack copy(original);
    axeKind.wear(copy);
    EXPECT_EQ(axeKind.uses(original), 2);
    EXPECT_EQ(axeKind.uses(copy), 3);

    ItemStack assigned = coal(4);
    assigned = original;
    axeKind.wear(original);
    EXPECT_EQ(axeKind.uses(assigned), 2);

    // A copy of a stack without state reads as the zero state and wears on its own.
    ItemStack fresh(testItems().axe);
    ItemStack freshCopy(fresh);
    axeKind.wear(freshCopy);
    EXPECT_EQ(axeKind.uses(fresh), 0);
    EXPECT_EQ(axeKind.uses(freshCopy), 1);

    // Moving carries the state to the new stack and leaves the source empty.
    ItemStack moved(std::move(copy));
    EXPECT_EQ(axeKind.uses(moved), 3);
    EXPECT_TRUE(copy.isEmpty());  // NOLINT(bugprone-use-after-move): moved-from stacks are empty
}

// Self-assignment, by copy and by move, must keep the wear of 5 and the count of 1 rather than
// clearing the stack first.
TEST(ItemStack, AssignmentToItselfKeepsTheState) {
    testItems();
    ItemStack stack = wornAxe(5);
    ItemStack& same = stack;
    stack = same;
    EXPECT_EQ(testItems().axe.uses(stack), 5);
    stack = std::move(same);
    EXPECT_EQ(testItems().axe.uses(stack), 5);
    EXPECT_EQ(stack.getCount(), 1);
}

// Equality compares kind, count and state. A stack without stored state equals one whose state is
// the zero value: an axe with 0 uses, a cell with 0 J.
TEST(ItemStack, Equality) {
    testItems();
    struct Case {
        const char* what;
        ItemStack a, b;
        bool equal;
    };
    std::vector<Case> cases;
    cases.push_back({"two empty stacks", ItemStack(), ItemStack(), true});
    cases.push_back({"item and empty", coal(1), ItemStack(), false});
    cases.push_back({"empty and item", ItemStack(), coal(1), false});
    cases.push_back({"same kind and count", coal(7), coal(7), true});
    cases.push_back({"other count", coal(7), coal(8), false});
    cases.push_back({"other kind", coal(7), iron(7), false});
    cases.push_back({"tools of different wear", wornAxe(1), wornAxe(2), false});
    cases.push_back({"tool without state and unworn tool", ItemStack(testItems().axe), wornAxe(0), true});
    cases.push_back({"cell without state and cell at 0 J", ItemStack(testItems().cell), chargedCell(0), true});
    cases.push_back({"cell without state and cell at 1 J", ItemStack(testItems().cell), chargedCell(1), false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
}

namespace {

// One click: the slot and held stacks before it, and the stacks expected afterwards.
struct Click {
    const char* what;
    ItemStack slot, held;
    ItemStack slotAfter, heldAfter;
};

// Applies the given merge, leftMergeFrom or rightMergeFrom, to each slot with its held stack and
// checks both results.
void runClicks(std::vector<Click>& clicks, void (ItemStack::*merge)(ItemStack&)) {
    for (Click& c : clicks) {
        SCOPED_TRACE(c.what);
        (c.slot.*merge)(c.held);
        EXPECT_EQ(c.slot, c.slotAfter);
        EXPECT_EQ(c.held, c.heldAfter);
        // A stack that ran out holds no item either.
        EXPECT_EQ(c.slot.getItem() == nullptr, c.slot.isEmpty());
        EXPECT_EQ(c.held.getItem() == nullptr, c.held.isEmpty());
    }
}

}  // namespace

// Left click merges stacks of one kind and equal state up to the stack size; a full slot, another
// kind or another state swaps slot and hand. From 250 + 10 coal, the slot takes 6 to reach 256 and
// 4 stay in hand. Cells at 5 and 7 J differ in state, so they swap. A slot of 70 pebbles, above
// the 64 a stack holds, takes the held one and gives back 70 + 1 - 64 = 7.
TEST(ItemStack, LeftClick) {
    testItems();
    ItemStack axe = wornAxe(3);
    std::vector<Click> clicks;
    clicks.push_back({"tops up", coal(100), coal(10), coal(110), ItemStack()});
    clicks.push_back({"up to the stack size", coal(250), coal(10), coal(256), coal(4)});
    clicks.push_back({"full slot exchanges", coal(256), coal(10), coal(10), coal(256)});
    clicks.push_back({"other kind exchanges", coal(5), iron(3), iron(3), coal(5)});
    clicks.push_back({"tool on coal exchanges", coal(5), axe, axe, coal(5)});
    clicks.push_back({"puts down", ItemStack(), coal(5), coal(5), ItemStack()});
    clicks.push_back({"picks up", wornAxe(3), ItemStack(), ItemStack(), axe});
    clicks.push_back({"both empty", ItemStack(), ItemStack(), ItemStack(), ItemStack()});
    clicks.push_back({"charged cells do not merge", chargedCell(5), chargedCell(7), chargedCell(7), chargedCell(5)});
    clicks.push_back({"over-full slot gives back its excess", pebbles(70), pebbles(1), pebbles(64), pebbles(7)});
    runClicks(clicks, &ItemStack::leftMergeFrom);
}

// Right click with an empty hand takes the larger half: 7 coal leave 3 in the slot and 4 in hand.
// A single item, a tool included, is taken whole. A full hand puts one item into an empty or
// same-kind slot, while a full slot or another kind swaps.
TEST(ItemStack, RightClick) {
    testItems();
    std::vector<Click> clicks;
    clicks.push_back({"empty hand takes the larger half", coal(7), ItemStack(), coal(3), coal(4)});
    clicks.push_back({"empty hand takes a single item", coal(1), ItemStack(), ItemStack(), coal(1)});
    clicks.push_back({"empty hand takes a worn tool", wornAxe(4), ItemStack(), ItemStack(), wornAxe(4)});
    clicks.push_back({"puts one into an empty slot", ItemStack(), coal(5), coal(1), coal(4)});
    clicks.push_back({"puts the last one down", ItemStack(), coal(1), coal(1), ItemStack()});
    clicks.push_back({"puts a whole tool down", ItemStack(), wornAxe(2), wornAxe(2), ItemStack()});
    clicks.push_back({"adds one", coal(10), coal(3), coal(11), coal(2)});
    clicks.push_back({"full slot exchanges", coal(256), coal(3), coal(3), coal(256)});
    clicks.push_back({"other kind exchanges", coal(10), iron(3), iron(3), coal(10)});
    clicks.push_back({"both empty", ItemStack(), ItemStack(), ItemStack(), ItemStack()});
    runClicks(clicks, &ItemStack::rightMergeFrom);
}

// A jar kind that stacks to 16 and has state. A right-click split of 6 filled jars gives 3 to the
// hand. Refilling the hand's half with oil leaves the slot at 100 of water, so each half got its
// own state.
TEST(ItemStack, SplitStacksOwnTheirState) {
    testItems();
    // A stackable stateful kind: a split gives each half its own state.
    Flask& jars = static_cast<Flask&>(itemRegistry.registerItem<Flask>("main:testJar").setMaxStackSize(16));
    ItemStack slot(jars, 6);
    jars.fill(slot, "main:water", 100);
    ItemStack held;
    slot.rightMergeFrom(held);
    ASSERT_EQ(held.getCount(), 3);
    jars.fill(held, "main:oil", 5);
    EXPECT_EQ(jars.readState(slot), (CapsuleState{"main:water", 100}));
    EXPECT_NE(slot, held);
}
