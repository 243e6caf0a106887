#pragma once
// The portable energy store: up to 5000 J, charged and drained by the
// machines' battery slots. In the chemical reactor it refills itself from the
// reactor casing's energy input and powers the coils.
#include <ostream>
#include <string>

#include "Item/IChemicalReactorComponent.h"
#include "Item/IEnergyContainingItem.h"
#include "Item/StatefulItem.h"

class IElectricMachine;

class Battery : public StatefulItem<int>, public IEnergyContainingItem, public IChemicalReactorComponent {
public:
    static constexpr int capacity = 5000;

    explicit Battery(std::string name);

    std::string getDisplayName(const ItemStack& stack) const override;
    void getExtraToolTipLines(const ItemStack& stack, ToolTip& tip) const override;
    // Only empty batteries match (recipes ask this of their inputs).
    bool canMerge(const ItemStack& a, const ItemStack& b) const override;

    int pullEnergy(ItemStack& stack, int maximum) const override;
    int pushEnergy(ItemStack& stack, int maximum) const override;

    void describeInChemicalReactor(const ItemStack& stack, std::ostream& out) const override;
    void updateChemicalReactor(ItemStack& stack, MChemicalReactor& reactor) const override;
    // Fills the battery from an energy input through the input's face
    // `side`; no input, or a full battery, draws nothing.
    void rechargeFrom(ItemStack& stack, IElectricMachine* input, int side) const;

    int storedEnergy(const ItemStack& stack) const { return readState(stack); }
    // Rows of the charged picture drawn over the empty one, 0..8.
    int chargedRows(const ItemStack& stack) const;

    // A charge outside 0..capacity from a file or a peer refuses the stack.
    bool isStateInRange(const int& energy) const override;
};
