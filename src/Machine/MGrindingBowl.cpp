/*
 * Implements the hand-driven grinding bowl. Each grind() call checks that the input has a grinding
 * output and that the output slot can take it, then counts one grind; on the 20th it moves one
 * result out of the input. Loading clamps progress to 0..19, and any change to the input slot
 * resets it.
 */
#include "Machine/MGrindingBowl.h"

#include "Item/Item.h"
#include "Machine/MachineState.h"

MGrindingBowl::MGrindingBowl(LocalWorld& world, int x, int y, int z, const uint8_t* data, uint64_t length)
    : InventoryMachine(world, x, y, z, numSlots) {
    MachineStateReader(data, length).slots(slots).field(progress);
    progress = clampRead(progress, 0, grindsPerItem - 1);
}

void MGrindingBowl::serializeState(Bytes& out) { serializeInto(out, slots, progress); }

void MGrindingBowl::grind() {
    if (removed || inputSlot().isEmpty()) return;
    const ItemStack output = inputSlot().getItem()->getGrindingOutput(inputSlot());
    if (output.isEmpty()) return;
    const ItemStack& placed = outputSlot();
    if (!placed.isEmpty() && (!output.getItem()->canMerge(output, placed) ||
                              placed.getCount() + output.getCount() > output.getMaxStackSize())) {
        return;
    }
    // Grinds that do not complete only count. For example, with progress 19 this call produces the
    // item instead and resets progress to 0.
    if (progress < grindsPerItem - 1) {
        ++progress;
        return;
    }
    progress = 0;
    if (placed.isEmpty()) {
        outputSlot() = output;
    } else {
        outputSlot().setCount(placed.getCount() + output.getCount());
    }
    inputSlot().shrink(1);
}

bool MGrindingBowl::allowsStackInSlot(int slot, const ItemStack&) const { return slot == 0; }

void MGrindingBowl::onSlotChanged(int slot) {
    if (slot == 0) progress = 0;
}
