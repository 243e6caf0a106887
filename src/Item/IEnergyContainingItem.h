#pragma once
// An item that stores energy, charged and drained by the machines' battery slots.
#include "Item/ItemStack.h"

class IEnergyContainingItem {
public:
    virtual ~IEnergyContainingItem() = default;
    // Takes up to `maximum` J out; returns what was taken.
    virtual int pullEnergy(ItemStack& stack, int maximum) const = 0;
    // Puts up to `maximum` J in; returns what was accepted.
    virtual int pushEnergy(ItemStack& stack, int maximum) const = 0;
};
