#pragma once
// The game's own tables for item tests: fluids, blocks, the item table, the
// recipes and the rules, registered once per test process (never together
// with the stand-in kinds of TestItems.h), and a world to use items in.
#include <memory>
#include <string>
#include <vector>

#include "Item/IInventory.h"
#include "Item/ItemStack.h"
#include "TestWorlds.h"
#include "World/Player.h"

namespace test {

void registerGameTables();

// `count` items of a registered kind; `count` block items of a block.
ItemStack item(const std::string& name, int count = 1);
ItemStack block(const std::string& name, int count = 1);
// "name count", block items by their block's name; "empty".
std::string describe(const ItemStack& stack);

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

// A world of air around the origin (cells -32..31 loaded) with the game
// registered, and a player far away holding a stack.
struct ItemWorld {
    ItemWorld();
    ~ItemWorld();

    TestLocalWorld& operator*() { return holder->world; }
    TestLocalWorld* operator->() { return &holder->world; }

    Player& player(ItemStack held = ItemStack());
    // Uses the player's held stack on face `side` of the cell.
    void use(int x, int y, int z, int side);
    // Drops lying in the world as "name count", oldest first; removes them.
    std::vector<std::string> takeDrops();

    // Puts a machine block and makes the cell's machine from the state
    // bytes, as if its chunk had been loaded with that machine file.
    template <typename T>
    std::shared_ptr<T> machineAt(int x, int y, int z, const std::string& block, const Bytes& state,
                                 uint8_t meta = 0) {
        saveMachineFile(x, y, z, state);
        holder->world.put(x, y, z, block, meta);
        return std::dynamic_pointer_cast<T>(holder->world.getMachine(x, y, z));
    }
    void saveMachineFile(int x, int y, int z, const Bytes& state);

    std::unique_ptr<WorldInTempDir> holder;
    std::shared_ptr<Player> thePlayer;
};

}  // namespace test
