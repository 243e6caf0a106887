#pragma once
// An electric machine that processes one input item at a time: the common
// part of the electric furnace and the macerator. Both are multi-block
// machines whose energy enters through a casing's energy-input connector.
// Each tick the machine tops its buffer up (from the item in its recharge
// slot, then from the connector's neighbour), and, when its input has an
// output with room for it, spends the tick's cost and advances its progress;
// an item is done when the progress reaches the completed progress.
//
// Upgrades in slots 3 to 6 raise the speed factor S (1 plus count x speed of
// each stack) and the efficiency E (count x efficiency). A tick costs
// P x S - (E x P x S) / 66 J and adds S progress.
//
// Slots: 0 input, 1 output, 2 recharge, 3-6 upgrades.
// Meta byte: bits 0-1 the orientation chosen by the controller block, bit 2
// set while the machine spent energy in its last tick.
// State bytes: u32 slot count (7) and the stacks, then i32 stored energy,
// i32 progress, and the casing connectors.
#include "Machine/InventoryMachine.h"

class MItemProcessor : public InventoryMachine {
public:
    static constexpr int numSlots = 7;
    static constexpr int inputSlotIndex = 0;
    static constexpr int outputSlotIndex = 1;
    static constexpr int rechargeSlotIndex = 2;
    static constexpr int firstUpgradeSlot = 3;
    static constexpr int energyCapacity = 10000;

    MItemProcessor(LocalWorld& world, int x, int y, int z, const uint8_t* data, uint64_t length);

    void update() override;
    void serializeState(Bytes& out) override;

    // What one item of the input turns into; empty when nothing.
    virtual ItemStack getOutputItem(const ItemStack& input) const = 0;
    // Joules per tick at speed 1 without efficiency.
    virtual int getPowerUsage() const = 0;
    virtual int getCompletedProgress() const = 0;

    // One processing step; true when it spent energy.
    bool cycle();

    int getProgress() const { return progress; }
    int getStoredEnergy() const { return storedEnergy; }
    ItemStack& inputSlot() { return slots[inputSlotIndex]; }
    ItemStack& outputSlot() { return slots[outputSlotIndex]; }
    ItemStack& rechargeSlot() { return slots[rechargeSlotIndex]; }

protected:
    // Slot 0 takes anything, slot 1 nothing, slot 2 anything; the upgrade
    // slots take an upgrade of a kind no other upgrade slot holds.
    bool allowsStackInSlot(int slot, const ItemStack& stack) const override;
    // A new input starts from scratch.
    void onSlotChanged(int slot) override;

private:
    void takeInEnergy();

    int32_t storedEnergy = 0;
    int32_t progress = 0;
};
