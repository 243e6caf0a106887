/*
 * Gives every inventory a default insert built only on the four slot calls.
 */
#include "Item/IInventory.h"

#include "Item/Item.h"

void IInventory::insertStack(ItemStack& stack, std::optional<int>) {
    // Topping up does not ask isAllowedStackInSlot: the slot already holds the kind.
    for (int i = 0; i < getNumSlots() && !stack.isEmpty(); ++i) {
        ItemStack slotStack = getStackInSlot(i);
        if (slotStack.isEmpty() || slotStack.getCount() >= slotStack.getMaxStackSize()) continue;
        if (!slotStack.getItem()->canMerge(slotStack, stack)) continue;
        // getStackInSlot returns a copy, so the merged copy must be written back with
        // setStackInSlot.
        slotStack.leftMergeFrom(stack);
        setStackInSlot(i, std::move(slotStack));
    }
    if (stack.isEmpty()) return;
    for (int i = 0; i < getNumSlots(); ++i) {
        if (getStackInSlot(i).isEmpty() && isAllowedStackInSlot(i, stack)) {
            setStackInSlot(i, std::move(stack));
            // The moved-from `stack` is reset so the caller sees that everything fit.
            stack = ItemStack();
            return;
        }
    }
}
