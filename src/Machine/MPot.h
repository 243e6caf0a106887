#pragma once
// The pot ("main:stonePot", "main:ironPot"): the early, fuel-fired smelter.
// It burns fuel items from its fuel slot, which heats it; from 1000 K on it
// smelts the item in its input slot into its output slot, adding
// temperature / 1000 progress per tick. The iron pot heats faster, cools
// faster and needs half the work per item; the kind is read from the block
// at the pot's cell every tick.
//
// Meta byte, rewritten every tick: bits 0-1 (temperature / 1000) & 3, bit 2
// burning.
//
// State bytes: u32 slot count (3) and the stacks, then i32 temperature, i32
// progress, i32 fuel current, i32 fuel batch.
#include "Machine/InventoryMachine.h"

class MPot final : public InventoryMachine {
public:
    enum Slot { fuel = 0, input = 1, output = 2 };

    MPot(LocalWorld& world, int x, int y, int z, const uint8_t* data, uint64_t length);

    void update() override;
    void serializeState(Bytes& out) override;

    // Work per item: 900 for the iron pot, 1800 for the stone pot.
    static int getCompletedProgress(bool iron);
    // Whether the block at the cell is exactly "main:ironPot".
    bool isIron() const;

    unsigned getTemperature() const { return temperature; }
    unsigned getProgress() const { return progress; }
    int getFuelCurrent() const { return int(fuelCurrent); }
    int getFuelBatch() const { return int(fuelBatch); }
    ItemStack& fuelSlot() { return slots[fuel]; }
    ItemStack& inputSlot() { return slots[input]; }
    ItemStack& outputSlot() { return slots[output]; }

protected:
    // Fuel into the fuel slot, anything into the input, nothing into the
    // output (only smelting fills it).
    bool allowsStackInSlot(int slot, const ItemStack& stack) const override;
    // A new input starts its work from 0.
    void onSlotChanged(int slot) override;

private:
    void smelt(int completedProgress);

    uint32_t temperature = 0;
    uint32_t progress = 0;
    uint32_t fuelCurrent = 0;
    uint32_t fuelBatch = 0;
};
