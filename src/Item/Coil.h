#pragma once
// The heating element of the chemical reactor: each coil of a stack turns
// 1 J of the reactor's energy per tick into 20 K.
#include <functional>
#include <ostream>
#include <string>

#include "Item/BasicItem.h"
#include "Item/IChemicalReactorComponent.h"

class Coil : public BasicItem, public IChemicalReactorComponent {
public:
    static constexpr int kelvinPerJoule = 20;

    explicit Coil(std::string name);

    void describeInChemicalReactor(const ItemStack& stack, std::ostream& out) const override;
    void updateChemicalReactor(ItemStack& stack, MChemicalReactor& reactor) const override;
    // Draws 1 J per coil of the stack through `drain` (which answers what it
    // gave) and heats by 20 K per joule drawn through `heatUp`.
    void heat(const ItemStack& stack, const std::function<int(int)>& drain,
              const std::function<void(int)>& heatUp) const;
};
