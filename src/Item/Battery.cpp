/*
 * Keeps a battery's stored energy as an int in each stack's state, within 0 to capacity.
 * pullEnergy and pushEnergy clamp each transfer so the stored amount stays in range, and they
 * return the amount that actually moved. rechargeFrom fills the stack from a neighbouring machine.
 * Only two empty batteries merge, so merging never adds charges together.
 */
#include "Item/Battery.h"

#include <algorithm>

#include "Core/Format.h"
#include "Machine/IElectricMachine.h"
#include "Presentation/ToolTip.h"

Battery::Battery(std::string name) : StatefulItem(std::move(name)) {}

std::string Battery::getDisplayName(const ItemStack&) const { return "Battery"; }

void Battery::getExtraToolTipLines(const ItemStack& stack, ToolTip& tip) const {
    tip.addLine(formatString("$+/$+ J", storedEnergy(stack), capacity));
}

bool Battery::canMerge(const ItemStack& a, const ItemStack& b) const {
    return a.getItem() == this && b.getItem() == this && storedEnergy(a) == 0 && storedEnergy(b) == 0;
}

int Battery::pullEnergy(ItemStack& stack, int maximum) const {
    int& stored = writableState(stack);
    // For example, with 300 stored and 500 asked, 300 is taken. A negative request takes 0.
    const int taken = std::clamp(maximum, 0, stored);
    stored -= taken;
    return taken;
}

int Battery::pushEnergy(ItemStack& stack, int maximum) const {
    int& stored = writableState(stack);
    // Accepts no more than the room left. With 0 stored and a request above capacity, the battery
    // fills exactly to capacity.
    const int accepted = std::clamp(maximum, 0, capacity - stored);
    stored += accepted;
    return accepted;
}

void Battery::describeInChemicalReactor(const ItemStack&, std::ostream& out) const {
    out << "Powers electric components in reactor." << std::endl;
    out << "Automatically recharges from energy input." << std::endl;
}

void Battery::rechargeFrom(ItemStack& stack, IElectricMachine* input, int side) const {
    if (input == nullptr) return;
    const int room = capacity - storedEnergy(stack);
    if (room <= 0) return;
    // A neighbour never gives more than asked; the clamp keeps a faulty one
    // from overfilling the battery.
    writableState(stack) += std::clamp(input->drainEnergy(side, room), 0, room);
}

// Each full 625 J counts as one row, rounded down. For example, 1875 J gives 3 rows.
int Battery::chargedRows(const ItemStack& stack) const { return storedEnergy(stack) / 625; }

bool Battery::isStateInRange(const int& energy) const { return energy >= 0 && energy <= capacity; }
