#pragma once
// An item that works inside the chemical reactor (batteries and coils).
#include <ostream>

#include "Item/ItemStack.h"

class MChemicalReactor;

class IChemicalReactorComponent {
public:
    virtual ~IChemicalReactorComponent() = default;
    // Explanation lines for the reactor's window.
    virtual void describeInChemicalReactor(const ItemStack& stack, std::ostream& out) const = 0;
    // Called for the component's stack on every reactor update.
    virtual void updateChemicalReactor(ItemStack& stack, MChemicalReactor& reactor) const = 0;
};
