/*
 * Runs the fuel-fired pot each tick. It refuels from the fuel slot and burns one tick, heating by
 * the pot kind while burning. It then cools, writes the meta byte and smelts. The kind, and with
 * it heating, cooling and work per item, is looked up from the block at the pot's cell every tick.
 */
#include "Machine/MPot.h"

#include "Block/Block.h"
#include "Item/FuelRules.h"
#include "Item/Item.h"
#include "Item/SmeltingRules.h"
#include "Machine/Burning.h"
#include "Machine/MachineState.h"
#include "World/LocalWorld.h"

namespace {

struct PotKind {
    uint32_t heatPerTick;
    float coolingFactor;
};

// Heat per burning tick and cooling factor. The stone pot gains 10 K and cools slower; the iron
// pot gains 40 K and cools faster.
constexpr PotKind stonePot{10, 0.0033f};
constexpr PotKind ironPot{40, 0.01f};

}  // namespace

MPot::MPot(LocalWorld& world, int x, int y, int z, const uint8_t* data, uint64_t length)
    : InventoryMachine(world, x, y, z, 3) {
    MachineStateReader(data, length).slots(slots).field(temperature).field(progress).field(fuelCurrent).field(fuelBatch);
}

void MPot::serializeState(Bytes& out) { serializeInto(out, slots, temperature, progress, fuelCurrent, fuelBatch); }

int MPot::getCompletedProgress(bool iron) { return iron ? 900 : 1800; }

bool MPot::isIron() const { return world.getBlockAt(x, y, z)->name == "main:ironPot"; }

bool MPot::allowsStackInSlot(int slot, const ItemStack& stack) const {
    if (slot == fuel) return fuelRuleRegistry.isValidFuel(stack);
    return slot == input;
}

void MPot::onSlotChanged(int slot) {
    if (slot == input) progress = 0;
}

void MPot::update() {
    const bool iron = isIron();
    const PotKind& kind = iron ? ironPot : stonePot;
    refuel(fuelSlot(), fuelCurrent, fuelBatch);
    const bool burning = burnOneTick(fuelCurrent);
    if (burning) temperature += kind.heatPerTick;
    coolDown(temperature, kind.coolingFactor);
    writeMeta(uint8_t(((temperature / 1000) & 3) | (burning ? 4 : 0)));
    smelt(getCompletedProgress(iron));
}

void MPot::smelt(int completedProgress) {
    ItemStack& in = inputSlot();
    ItemStack& out = outputSlot();
    const ItemStack result = smeltingRuleRegistry.canSmelt(in) ? smeltingRuleRegistry.getSmeltingResult(in) : ItemStack();
    const bool fits = !result.isEmpty() &&
                      (out.isEmpty() || (out.getItem()->canMerge(out, result) &&
                                         out.getCount() + result.getCount() <= out.getItem()->getMaxStackSize()));
    if (!fits) {
        progress = 0;
        return;
    }
    // Example: at 2500 K each tick adds 2, so a stone pot needs 1800 / 2 = 900 ticks per item.
    progress += temperature / 1000;
    if (progress >= uint32_t(completedProgress)) {
        progress = 0;
        if (out.isEmpty()) out = result;
        else out.setCount(out.getCount() + result.getCount());
        in.shrink(1);
    }
    // Below 1000 K no progress is added and any stored progress is dropped, so a pot that cools
    // down loses its work.
    if (temperature < 1000) progress = 0;
}
