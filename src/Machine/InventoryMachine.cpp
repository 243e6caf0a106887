/*
 * Guards every slot access against a removed machine and a slot number outside the list. Only
 * setStackInSlot calls onSlotChanged, after the moved stack is stored.
 */
#include "Machine/InventoryMachine.h"

ItemStack InventoryMachine::getStackInSlot(int slot) const {
    // Returns a copy by value, so a caller that changes it must write it back through
    // setStackInSlot.
    if (removed || !isSlot(slot)) return ItemStack();
    return slots[size_t(slot)];
}

void InventoryMachine::setStackInSlot(int slot, ItemStack stack) {
    if (removed || !isSlot(slot)) return;
    slots[size_t(slot)] = std::move(stack);
    onSlotChanged(slot);
}

bool InventoryMachine::isAllowedStackInSlot(int slot, const ItemStack& stack) const {
    if (removed || !isSlot(slot)) return false;
    return stack.isEmpty() || allowsStackInSlot(slot, stack);
}

bool InventoryMachine::allowsStackInSlot(int, const ItemStack&) const { return true; }

void InventoryMachine::onSlotChanged(int) {}
