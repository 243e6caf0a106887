/*
 * Decides by block-name patterns which blocks the pickaxe digs, and applies one fixed power.
 * canDig always allows blocks that can be dug by hand; any other block needs isEffectiveAgainst to
 * accept it and a tool that is not worn out. getPowerAgainst ignores the block, because canDig
 * alone limits what is dug.
 */
#include "Item/Pickaxe.h"

#include "Block/Block.h"
#include "Core/Format.h"
#include "Presentation/ToolTip.h"

Pickaxe::Pickaxe(std::string name, Material& material, int maxUses, float power, std::string displayName,
                 bool noOres)
    : BasicTool(std::move(name), material, unsigned(maxUses)),
      power(power),
      displayName(std::move(displayName)),
      noOres(noOres) {}

std::string Pickaxe::getDisplayName(const ItemStack&) const { return displayName; }

void Pickaxe::getExtraToolTipLines(const ItemStack& stack, ToolTip& tip) const {
    BasicTool::getExtraToolTipLines(stack, tip);
    tip.addLine(formatString("Power: $+", power));
}

bool Pickaxe::isEffectiveAgainst(const Block& block) const {
    // Only these two exact kind names count as hard-ore picks.
    const bool hardOrePick = name == "main:steelPickaxe" || name == "main:diamondPickaxe";
    if (hardOrePick && block.isSuffixed("OreX")) return true;
    if (block.isPrefixed("stone")) return true;
    if (!noOres && block.isSuffixed("Ore")) return true;
    // Bricks are accepted even by a pickaxe built with noOres.
    return block.isSuffixed("Bricks");
}

bool Pickaxe::canDig(const ItemStack& stack, Block& block) const {
    if (block.canManuallyDig()) return true;
    return isEffectiveAgainst(block) && !isWornOut(stack);
}

float Pickaxe::getPowerAgainst(const ItemStack&, Block&) const { return power; }
