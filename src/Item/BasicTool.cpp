/*
 * Tracks the wear of a hand tool as the uses spent, which each stack keeps in its state. harvest
 * raises that count through wear, capped at maxUses, and only when the world accepted a break that
 * a bare hand could not make. wearBar and the tooltip turn the count into uses left.
 * isStateInRange holds loaded counts to the same 0 to maxUses range.
 */
#include "Item/BasicTool.h"

#include "Block/Block.h"
#include "Core/Format.h"
#include "Presentation/ToolTip.h"
#include "World/LocalWorld.h"

BasicTool::BasicTool(std::string name, Material& material, unsigned maxUses)
    : StatefulItem(std::move(name)), material(material), maxUses(maxUses) {}

BasicTool::WearBar BasicTool::wearBar(const ItemStack& stack) const {
    WearBar bar;
    const unsigned spent = unsigned(uses(stack));
    // An unused tool shows no bar. The maxUses check also keeps the width division from dividing
    // by zero.
    if (spent == 0 || maxUses == 0) return bar;
    const unsigned left = maxUses - spent;
    bar.shown = true;
    // This is integer math in eighths. For example, with maxUses 256 and 100 spent, 156 × 8 / 256
    // gives 4.
    bar.width = int(left * 8 / maxUses);
    if (left > maxUses / 2) {
        bar.color = {0.0707f, 1.0f, 0.0707f, 1.0f};
    } else if (left > maxUses / 5) {
        bar.color = {0.4563f, 0.4563f, 0.0f, 1.0f};
    } else {
        bar.color = {1.0f, 0.0707f, 0.0707f, 1.0f};
    }
    return bar;
}

void BasicTool::getExtraToolTipLines(const ItemStack& stack, ToolTip& tip) const {
    tip.addLine(formatString("Uses left: $+/$+", maxUses - unsigned(uses(stack)), maxUses));
}

void BasicTool::harvest(ItemStack& stack, LocalWorld& world, int x, int y, int z) const {
    const bool wears = !world.getBlockAt(x, y, z)->canManuallyDig();
    // A break the world refuses wears nothing.
    if (world.breakBlock(x, y, z) && wears) wear(stack);
}

bool BasicTool::isStateInRange(const BasicToolState& state) const {
    return state.uses >= 0 && unsigned(state.uses) <= maxUses;
}

void BasicTool::wear(ItemStack& stack) const {
    int& spent = uses(stack);
    if (unsigned(spent) < maxUses) ++spent;
}
