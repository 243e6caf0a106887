#pragma once
// The common base of the machines that hold items: a Machine with a fixed
// list of slots behind the IInventory interface.
//
// Slot numbers come from windows, that is from the network: a number outside
// the list reads as the empty stack and writes nothing. Once the machine is
// out of the world (its block broken, its contents dropped), every slot
// reads as empty, accepts nothing and ignores writes, so a window still open
// on it can neither take the dropped items a second time nor lose items put
// into it.
#include <vector>

#include "Item/IInventory.h"
#include "Machine/Machine.h"

class InventoryMachine : public Machine, public IInventory {
public:
    InventoryMachine(LocalWorld& world, int x, int y, int z, int numSlots)
        : Machine(world, x, y, z), slots(size_t(numSlots)) {}

    int getNumSlots() const override { return int(slots.size()); }
    ItemStack getStackInSlot(int slot) const override;
    // Assigns the slot, then lets the machine react (onSlotChanged).
    void setStackInSlot(int slot, ItemStack stack) override;
    // The empty stack fits every slot; anything else as allowsStackInSlot says.
    bool isAllowedStackInSlot(int slot, const ItemStack& stack) const override;

protected:
    // Whether a non-empty stack may be put into the slot; any by default.
    virtual bool allowsStackInSlot(int slot, const ItemStack& stack) const;
    // Called after setStackInSlot wrote the slot.
    virtual void onSlotChanged(int slot);

    bool isSlot(int slot) const { return slot >= 0 && size_t(slot) < slots.size(); }

    std::vector<ItemStack> slots;
};
