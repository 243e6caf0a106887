/*
 * Drives the shared electric processing loop for single-input machines. update() runs cycle() each
 * tick and mirrors its result into meta bit 2, keeping the orientation bits. cycle() sums the
 * upgrades, tops up the energy buffer and checks the input and output slots. It then pays the
 * tick's cost and advances progress, moving one item when progress completes. Subclasses supply
 * the output, the power usage and the completed progress, and the slot rules keep each upgrade
 * kind to one of slots 3 to 6.
 */
#include "Machine/MItemProcessor.h"

#include <algorithm>
#include <memory>

#include "Item/IEnergyContainingItem.h"
#include "Item/Item.h"
#include "Item/MachineUpgrade.h"
#include "Machine/IElectricMachine.h"
#include "Machine/ItemSides.h"
#include "Machine/MachineState.h"

namespace {

// Null for any item that is not a MachineUpgrade, so callers skip such stacks.
const MachineUpgrade* upgradeOf(const ItemStack& stack) { return dynamic_cast<const MachineUpgrade*>(stack.getItem()); }

}  // namespace

MItemProcessor::MItemProcessor(LocalWorld& world, int x, int y, int z, const uint8_t* data, uint64_t length)
    : InventoryMachine(world, x, y, z, numSlots) {
    MachineStateReader(data, length).slots(slots).field(storedEnergy).field(progress).field(casingConnectors);
    storedEnergy = clampRead(storedEnergy, 0, energyCapacity);
    progress = std::max(progress, 0);
}

void MItemProcessor::serializeState(Bytes& out) { serializeInto(out, slots, storedEnergy, progress, casingConnectors); }

void MItemProcessor::update() {
    const uint8_t meta = readMeta();
    const bool active = cycle();
    const uint8_t shown = uint8_t((meta & 3) | (active ? 4 : 0));
    // Writes only when the shown byte differs, so an unchanged machine does not rewrite its meta
    // every tick.
    if (shown != meta) writeMeta(shown);
}

void MItemProcessor::takeInEnergy() {
    if (storedEnergy > energyCapacity - 1) return;
    if (const IEnergyContainingItem* battery = energyItemOf(rechargeSlot())) {
        const int wanted = energyCapacity - storedEnergy;
        // The clamp keeps a battery that reports more than asked, or a negative amount, from
        // overfilling or draining the buffer.
        storedEnergy += std::clamp(battery->pullEnergy(rechargeSlot(), wanted), 0, wanted);
    }
    if (storedEnergy > energyCapacity - 1) return;
    int nx = 0, ny = 0, nz = 0, side = 0;
    bool valid = false;
    // Without a valid energy-input connector on the casing, the neighbour is not asked; whatever
    // the battery gave still counts.
    if (!getCasingConnector(CasingConnectorType::EnergyInput, nx, ny, nz, side, valid) || !valid) return;
    std::shared_ptr<IElectricMachine> neighbour = IElectricMachine::at(world, nx, ny, nz);
    if (!neighbour) return;
    const int wanted = energyCapacity - storedEnergy;
    storedEnergy += std::clamp(neighbour->drainEnergy(side, wanted), 0, wanted);
}

bool MItemProcessor::cycle() {
    int64_t speed = 1, efficiency = 0;
    for (int i = firstUpgradeSlot; i < numSlots; ++i) {
        if (const MachineUpgrade* upgrade = upgradeOf(slots[size_t(i)])) {
            // Example: two upgrades of speed 2 in one stack give S = 1 + 2 x 2 = 5.
            speed += int64_t(slots[size_t(i)].getCount()) * upgrade->speed;
            efficiency += int64_t(slots[size_t(i)].getCount()) * upgrade->efficiency;
        }
    }
    // Energy is taken before the input checks, so a machine with nothing to do still fills its
    // buffer.
    takeInEnergy();

    if (inputSlot().isEmpty()) {
        progress = 0;
        return false;
    }
    const ItemStack output = getOutputItem(inputSlot());
    if (output.isEmpty()) {
        progress = 0;
        return false;
    }
    const ItemStack& placed = outputSlot();
    if (!placed.isEmpty() && (!placed.getItem()->canMerge(placed, output) ||
                              placed.getCount() + output.getCount() > placed.getMaxStackSize())) {
        progress = 0;
        return false;
    }
    // Example: P = 30, S = 5 and E = 11 give 150 - (11 x 150) / 66 = 150 - 25 = 125 J.
    const int64_t power = getPowerUsage();
    // Never below 0: more efficiency than play can assemble (only from a
    // damaged file) must not make energy.
    const int64_t cost = std::max<int64_t>(0, power * speed - (efficiency * power * speed) / 66);
    // Short of the cost, the tick keeps its progress unchanged and reports no energy spent.
    if (storedEnergy < cost) return false;
    storedEnergy -= int32_t(cost);
    progress = int32_t(std::min<int64_t>(progress + speed, INT32_MAX));
    const int completed = getCompletedProgress();
    if (progress >= completed) {
        // The excess carries over, but never a whole item's worth: one item
        // per tick is the most a machine finishes.
        progress = std::min(progress - completed, completed - 1);
        if (placed.isEmpty()) {
            outputSlot() = output;
        } else {
            outputSlot().setCount(placed.getCount() + output.getCount());
        }
        inputSlot().shrink(1);
    }
    return true;
}

bool MItemProcessor::allowsStackInSlot(int slot, const ItemStack& stack) const {
    if (slot == inputSlotIndex || slot == rechargeSlotIndex) return true;
    if (slot < firstUpgradeSlot) return false;
    if (upgradeOf(stack) == nullptr) return false;
    // Refuses a second upgrade with the same item name in another upgrade slot; the target slot
    // itself is skipped, so its own stack can be replaced or topped up.
    for (int i = firstUpgradeSlot; i < numSlots; ++i) {
        const ItemStack& other = slots[size_t(i)];
        if (i != slot && !other.isEmpty() && other.getItem()->name == stack.getItem()->name) return false;
    }
    return true;
}

void MItemProcessor::onSlotChanged(int slot) {
    if (slot == inputSlotIndex) progress = 0;
}
