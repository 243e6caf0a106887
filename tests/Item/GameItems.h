#pragma once
// What item tests on the game's own tables use besides the shared world
// fixture (never together with the stand-in kinds of TestItems.h).
#include <memory>
#include <string>
#include <vector>

#include "GameWorld.h"
#include "Item/IInventory.h"
#include "Item/ItemStack.h"
#include "World/Player.h"

namespace test {

// A plain inventory of a fixed number of slots that takes anything.
class SlotInventory : public IInventory {
public:
    explicit SlotInventory(int slots) : slots(size_t(slots)) {}
    int getNumSlots() const override { return int(slots.size()); }
    ItemStack getStackInSlot(int slot) const override { return slots.at(size_t(slot)); }
    void setStackInSlot(int slot, ItemStack stack) override {
        slots.at(size_t(slot)) = std::move(stack);
        ++writes;
    }
    bool isAllowedStackInSlot(int, const ItemStack&) const override { return true; }
    // The slots as "name count" texts.
    std::vector<std::string> describeSlots() const;

    std::vector<ItemStack> slots;
    int writes = 0;
};

}  // namespace test
