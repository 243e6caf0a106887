#pragma once
// A pickaxe: digs stone, bricks and ores with its full power against every
// block. The stone pickaxe cannot dig ores; only the steel and diamond
// pickaxes dig the hard ores (whose names end with "OreX").
#include <string>

#include "Item/BasicTool.h"

class Pickaxe : public BasicTool {
public:
    Pickaxe(std::string name, Material& material, int maxUses, float power, std::string displayName, bool noOres);

    std::string getDisplayName(const ItemStack& stack) const override;
    void getExtraToolTipLines(const ItemStack& stack, ToolTip& tip) const override;
    bool canDig(const ItemStack& stack, Block& block) const override;
    float getPowerAgainst(const ItemStack& stack, Block& block) const override;

    bool isEffectiveAgainst(const Block& block) const;

    const float power;
    const std::string displayName;
    const bool noOres;
};
