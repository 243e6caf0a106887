#pragma once
// A tool that digs with stored energy instead of wear: any breakable block in
// two ticks for 1 J. It holds up to 20000 J and is charged and drained by the
// machines' battery slots like a battery.
#include <string>

#include "Item/IEnergyContainingItem.h"
#include "Item/ITool.h"
#include "Item/StatefulItem.h"

class ElectricDrill : public StatefulItem<int>, public IEnergyContainingItem, public ITool {
public:
    static constexpr int capacity = 20000;

    explicit ElectricDrill(std::string name);

    std::string getDisplayName(const ItemStack& stack) const override;
    void getExtraToolTipLines(const ItemStack& stack, ToolTip& tip) const override;
    // Only empty drills match (recipes ask this of their inputs).
    bool canMerge(const ItemStack& a, const ItemStack& b) const override;

    bool canDig(const ItemStack& stack, Block& block) const override;
    float getPowerAgainst(const ItemStack& stack, Block& block) const override;
    void harvest(ItemStack& stack, LocalWorld& world, int x, int y, int z) const override;

    int pullEnergy(ItemStack& stack, int maximum) const override;
    int pushEnergy(ItemStack& stack, int maximum) const override;

    int storedEnergy(const ItemStack& stack) const { return readState(stack); }
    // Height in pixels of the charge column on the icon's right edge, 0..8.
    int chargeColumnHeight(const ItemStack& stack) const;

    // A charge outside 0..capacity from a file or a peer refuses the stack.
    bool isStateInRange(const int& energy) const override;
};
