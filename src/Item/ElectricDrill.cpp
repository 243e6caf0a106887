/*
 * Keeps the drill's charge as its int state. Digging needs any charge and advances by half the
 * block's hardness per tick. Each break the world accepts spends 1 J. Battery slots move charge in
 * and out through clamped pulls and pushes.
 */
#include "Item/ElectricDrill.h"

#include <algorithm>

#include "Block/Block.h"
#include "Core/Format.h"
#include "Presentation/ToolTip.h"
#include "World/LocalWorld.h"

ElectricDrill::ElectricDrill(std::string name) : StatefulItem(std::move(name)) {}

std::string ElectricDrill::getDisplayName(const ItemStack&) const { return "Electric Drill"; }

void ElectricDrill::getExtraToolTipLines(const ItemStack& stack, ToolTip& tip) const {
    tip.addLine(formatString("$+/$+ J", storedEnergy(stack), capacity));
}

bool ElectricDrill::canMerge(const ItemStack& a, const ItemStack& b) const {
    return a.getItem() == this && b.getItem() == this && storedEnergy(a) == 0 && storedEnergy(b) == 0;
}

bool ElectricDrill::canDig(const ItemStack& stack, Block&) const { return storedEnergy(stack) != 0; }

float ElectricDrill::getPowerAgainst(const ItemStack&, Block& block) const { return block.hardness / 2.0f; }

void ElectricDrill::harvest(ItemStack& stack, LocalWorld& world, int x, int y, int z) const {
    // A break the world refuses costs no charge.
    if (!world.breakBlock(x, y, z)) return;
    int& stored = writableState(stack);
    // The guard keeps the charge from going below 0.
    if (stored > 0) --stored;
}

int ElectricDrill::pullEnergy(ItemStack& stack, int maximum) const {
    int& stored = writableState(stack);
    // With 3 J stored, a pull of 10 takes 3 and leaves 0; a negative maximum takes nothing.
    const int taken = std::clamp(maximum, 0, stored);
    stored -= taken;
    return taken;
}

int ElectricDrill::pushEnergy(ItemStack& stack, int maximum) const {
    int& stored = writableState(stack);
    // With 19990 J stored, a push of 100 accepts 10.
    const int accepted = std::clamp(maximum, 0, capacity - stored);
    stored += accepted;
    return accepted;
}

// One pixel per 2500 J: 20000 J gives 8 and 2499 J gives 0.
int ElectricDrill::chargeColumnHeight(const ItemStack& stack) const { return storedEnergy(stack) / 2500; }

bool ElectricDrill::isStateInRange(const int& energy) const { return energy >= 0 && energy <= capacity; }
