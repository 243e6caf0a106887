// Putting stacks into inventories the way a player expects.
#include <functional>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "Item/IInventory.h"
#include "Item/Item.h"
#include "TestItems.h"

using test::coal;
using test::iron;
using test::testItems;
using test::chargedCell;

namespace {

// Slots in a vector; remembers which slots were written.
class SlotInventory : public IInventory {
public:
    explicit SlotInventory(int slots) : slots(slots) {}

    int getNumSlots() const override { return static_cast<int>(slots.size()); }
    ItemStack getStackInSlot(int slot) const override { return slots.at(slot); }
    void setStackInSlot(int slot, ItemStack stack) override {
        slots.at(slot) = std::move(stack);
        written.insert(slot);
    }
    // With no allowed callback set, every slot accepts every stack.
    bool isAllowedStackInSlot(int slot, const ItemStack& stack) const override {
        return !allowed || allowed(slot, stack);
    }

    std::vector<ItemStack> slots;
    std::set<int> written;
    std::function<bool(int, const ItemStack&)> allowed;
};

}  // namespace

TEST(Inventory, TopsUpMatchingStacksInSlotOrder) {
    testItems();
    SlotInventory player(50);
    player.slots[3] = coal(250);
    player.slots[7] = coal(100);
    player.slots[5] = iron(10);
    ItemStack stack = coal(10);
    // The 10 coal fill slot 3 from 250 to 256 with 6, then slot 7 takes the other 4 and reaches
    // 104.
    player.insertStack(stack);
    EXPECT_TRUE(stack.isEmpty());
    EXPECT_EQ(player.slots[3], coal(256));
    EXPECT_EQ(player.slots[7], coal(104));
    EXPECT_EQ(player.slots[0], ItemStack()) << "nothing goes into an empty slot while stacks take it";
    // Only the two slots that received coal were written; the empty slot 0 was never touched.
    EXPECT_EQ(player.written, (std::set<int>{3, 7}));
}

TEST(Inventory, RestGoesWholeIntoTheFirstFreeAllowedSlot) {
    testItems();
    SlotInventory inventory(10);
    for (int i = 0; i < 10; ++i) inventory.slots[i] = iron(1);
    inventory.slots[0] = coal(256);
    inventory.slots[2] = coal(250);
    inventory.slots[5] = ItemStack();
    inventory.slots[9] = ItemStack();
    ItemStack stack = coal(200);
    // Slot 0, already at 256, is skipped and not written; slot 2 takes 6, and the remaining 194 go
    // whole into slot 5, the first empty slot, leaving slot 9 empty.
    inventory.insertStack(stack);
    EXPECT_TRUE(stack.isEmpty());
    EXPECT_EQ(inventory.slots[0], coal(256)) << "full slots are left alone";
    EXPECT_EQ(inventory.slots[2], coal(256));
    EXPECT_EQ(inventory.slots[5], coal(194));
    EXPECT_EQ(inventory.slots[9], ItemStack());
    EXPECT_EQ(inventory.written, (std::set<int>{2, 5}));
}

TEST(Inventory, AllowedSlotsOnlyLimitEmptySlots) {
    testItems();
    SlotInventory machine(3);
    // Only slot 2 accepts stacks through the callback.
    machine.allowed = [](int slot, const ItemStack&) { return slot == 2; };
    machine.slots[0] = coal(10);
    ItemStack stack = coal(300 - 256);
    machine.insertStack(stack);
    // 10 + 44 = 54 lands in slot 0 even though the callback refuses that slot.
    EXPECT_EQ(machine.slots[0], coal(54)) << "a refused slot that holds the kind is still topped up";
    EXPECT_TRUE(stack.isEmpty());

    ItemStack other = iron(5);
    machine.insertStack(other);
    EXPECT_EQ(machine.slots[1], ItemStack()) << "a refused empty slot is skipped";
    EXPECT_EQ(machine.slots[2], iron(5));
}

TEST(Inventory, NothingFitsOrNothingToInsert) {
    testItems();
    SlotInventory full(3);
    full.slots = {coal(256), iron(5), iron(256)};
    // Every slot is refused and the only coal stack is full, so the coal has nowhere to go; the 5
    // iron have room but are another kind.
    full.allowed = [](int, const ItemStack&) { return false; };
    std::vector<ItemStack> before = full.slots;

    ItemStack stack = coal(7);
    full.insertStack(stack);
    EXPECT_EQ(stack, coal(7));
    EXPECT_EQ(full.slots, before);
    EXPECT_TRUE(full.written.empty());

    ItemStack empty;
    SlotInventory open(3);
    // An empty stack leaves nothing to place, so no slot is written.
    open.insertStack(empty);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(open.written.empty());
    EXPECT_EQ(open.slots, std::vector<ItemStack>(3));
}

TEST(Inventory, StatefulStacksKeepTheirStateAndDoNotMerge) {
    testItems();
    SlotInventory inventory(3);
    inventory.slots[0] = chargedCell(100);
    ItemStack cell = chargedCell(100);
    // Two cells of equal charge still go to separate slots, and slot 0 keeps its own cell
    // unchanged.
    inventory.insertStack(cell);
    EXPECT_TRUE(cell.isEmpty());
    EXPECT_EQ(inventory.slots[0], chargedCell(100));
    EXPECT_EQ(inventory.slots[1], chargedCell(100));
}
