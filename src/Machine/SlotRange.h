#pragma once
// A run of another inventory's slots seen as an inventory of its own, so that
// crafting can take from one area of a machine and put into another. Every
// read and write goes to the underlying inventory.
#include "Item/IInventory.h"

class SlotRange final : public IInventory {
public:
    SlotRange(IInventory& inventory, int first, int count) : inventory(inventory), first(first), count(count) {}

    int getNumSlots() const override { return count; }
    ItemStack getStackInSlot(int slot) const override {
        return inRange(slot) ? inventory.getStackInSlot(first + slot) : ItemStack();
    }
    void setStackInSlot(int slot, ItemStack stack) override {
        if (inRange(slot)) inventory.setStackInSlot(first + slot, std::move(stack));
    }
    bool isAllowedStackInSlot(int slot, const ItemStack& stack) const override {
        return inRange(slot) && inventory.isAllowedStackInSlot(first + slot, stack);
    }

private:
    bool inRange(int slot) const { return slot >= 0 && slot < count; }

    IInventory& inventory;
    const int first;
    const int count;
};
