#pragma once
// The slot interface of the player and of every machine that holds items.
// Slots are numbered from 0.
#include <optional>

#include "Item/ItemStack.h"

class IInventory {
public:
    virtual ~IInventory() = default;

    virtual int getNumSlots() const = 0;
    // A copy of the slot's stack.
    virtual ItemStack getStackInSlot(int slot) const = 0;
    virtual void setStackInSlot(int slot, ItemStack stack) = 0;
    // Whether the stack may be put into the slot (fuel slots take fuel, ...).
    virtual bool isAllowedStackInSlot(int slot, const ItemStack& stack) const = 0;

    // Moves as much of `stack` in as fits: first tops up the non-full stacks
    // it may merge with, in slot order, then puts the rest whole into the
    // first empty slot that allows it. What does not fit stays in `stack`.
    // `slot` is unused; callers pass nothing.
    virtual void insertStack(ItemStack& stack, std::optional<int> slot = std::nullopt);
};
