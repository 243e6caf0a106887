#pragma once
// The grinding bowl ("main:grindingBowl"): ground by hand from its window.
// Every 20th grind turns one input item into its grinding output. It uses no
// energy and does nothing on its own.
//
// Slots: 0 input, 1 output (taken from, never put into).
// State bytes: u32 slot count (2) and the stacks, then i32 progress.
#include "Machine/InventoryMachine.h"

class MGrindingBowl final : public InventoryMachine {
public:
    static constexpr int numSlots = 2;
    static constexpr int grindsPerItem = 20;

    MGrindingBowl(LocalWorld& world, int x, int y, int z, const uint8_t* data, uint64_t length);

    void serializeState(Bytes& out) override;

    // One grind; does nothing without an input that grinds, or when the
    // output slot cannot take the result.
    void grind();
    // Grinds done towards the next output, 0 to 19.
    int getProgress() const { return progress; }
    ItemStack& inputSlot() { return slots[0]; }
    ItemStack& outputSlot() { return slots[1]; }

protected:
    bool allowsStackInSlot(int slot, const ItemStack& stack) const override;
    // A new input starts from scratch.
    void onSlotChanged(int slot) override;

private:
    int32_t progress = 0;
};
