#pragma once
// The energy and fluid sides of the items in a machine's slots, found by a
// run-time type test of the stack's kind; null for the empty stack and for
// kinds without that side.
#include "Item/IEnergyContainingItem.h"
#include "Item/IFluidContainingItem.h"
#include "Item/Item.h"

inline const IEnergyContainingItem* energyItemOf(const ItemStack& stack) {
    return dynamic_cast<const IEnergyContainingItem*>(stack.getItem());
}

inline const IFluidContainingItem* fluidItemOf(const ItemStack& stack) {
    return dynamic_cast<const IFluidContainingItem*>(stack.getItem());
}
