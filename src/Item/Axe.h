#pragma once
// An axe: strong against logs, planks and leaves; cutting a grown trunk (a log
// with meta bit 0, as trees are generated) fells the whole tree above and
// beside the cut for one use.
#include <string>

#include "Item/BasicTool.h"

class Axe : public BasicTool {
public:
    // Cells a single felling examines at most: a few touching trees, never a
    // whole forest joined by its leaves.
    static constexpr int maxFellingCells = 8192;

    Axe(std::string name, Material& material, int maxUses, float power, std::string displayName);

    std::string getDisplayName(const ItemStack& stack) const override;
    void getExtraToolTipLines(const ItemStack& stack, ToolTip& tip) const override;
    bool canDig(const ItemStack& stack, Block& block) const override;
    float getPowerAgainst(const ItemStack& stack, Block& block) const override;
    void harvest(ItemStack& stack, LocalWorld& world, int x, int y, int z) const override;

    bool isEffectiveAgainst(const Block& block) const;
    // Breaks the tree part reachable from the cell: leaves and grown logs,
    // spreading sideways and upwards only. Returns the cells broken.
    int walkTree(LocalWorld& world, int x, int y, int z) const;

    const float power;
    const std::string displayName;
};
