#pragma once
// An item that holds a fluid, filled and emptied by fluid cells and machines.
#include <string>

#include "Item/ItemStack.h"

class IFluidContainingItem {
public:
    virtual ~IFluidContainingItem() = default;
    // The fluid held; empty for none.
    virtual std::string getFluidName(const ItemStack& stack) const = 0;
    // Takes up to `maximum` ml of `fluid` out; returns what was taken.
    virtual int pullFluid(ItemStack& stack, const std::string& fluid, int maximum) const = 0;
    // Puts up to `maximum` ml of `fluid` in; returns what was accepted.
    virtual int pushFluid(ItemStack& stack, const std::string& fluid, int maximum) const = 0;
};
