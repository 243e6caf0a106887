#pragma once
// The game's blocks (and fluids) with the few item kinds that block behaviour
// meets: block items that place their block as a player would, sticks,
// wheat, ores' grindings, the screwdriver and a fluid canister. Items are
// stand-ins registered under the game's names until the item table exists.
#include <string>
#include <utility>
#include <vector>

#include "Block/MachineWindow.h"
#include "Item/BlockItemState.h"
#include "Item/CapsuleState.h"
#include "Item/IFluidContainingItem.h"
#include "Item/StatefulItem.h"
#include "TestWorlds.h"
#include "World/Player.h"

namespace test {

// "main:block": places the carried block against the used face.
class TestBlockItem : public StatefulItem<BlockItemState> {
public:
    explicit TestBlockItem(std::string name);
    std::string getDisplayName(const ItemStack& stack) const override;
    void onUse(LocalWorld& world, Player& player, ItemStack& stack, int x, int y, int z, int side) const override;
    const Block* blockOf(const ItemStack& stack) const { return readState(stack).block; }
};

// "test:canister": holds one fluid, any amount.
class TestCanister : public StatefulItem<CapsuleState>, public IFluidContainingItem {
public:
    explicit TestCanister(std::string name) : StatefulItem(std::move(name)) {}
    std::string getDisplayName(const ItemStack&) const override { return "Canister"; }
    std::string getFluidName(const ItemStack& stack) const override { return readState(stack).fluid; }
    int pullFluid(ItemStack& stack, const std::string& fluid, int maximum) const override;
    int pushFluid(ItemStack& stack, const std::string& fluid, int maximum) const override;
    ItemStack filled(const std::string& fluid, int amount) const;
};

// Registers everything once; safe to call from every test.
void registerGame();

// A world in a temporary directory with the game registered and the chunks
// meeting the cell box loaded: all air, or what `fill` makes of them (also of
// chunks loaded later).
struct GameWorld {
    explicit GameWorld(int x0 = -32, int y0 = -32, int z0 = -32, int x1 = 31, int y1 = 31, int z1 = 31,
                       std::function<void(TestLocalWorld&, Chunk&)> fill = nullptr);
    ~GameWorld();

    TestLocalWorld& operator*() { return holder->world; }
    TestLocalWorld* operator->() { return &holder->world; }

    // A player standing far away (so it never blocks placement), holding
    // `held` in slot 0.
    Player& player(ItemStack held = ItemStack());
    // Uses the held stack of the player on face `side` of the cell, as a
    // right click does (the block's onInteract).
    void click(int x, int y, int z, int side = 5);
    // Places a block as a player with a block item would (canPlace, then the
    // cell set with notification); false when refused.
    bool place(int x, int y, int z, const std::string& name);

    // Drops lying in the world, as "name count" (block items by their
    // block's name), oldest first; then removes them.
    std::vector<std::string> takeDrops();

    std::unique_ptr<WorldInTempDir> holder;
    std::shared_ptr<Player> thePlayer;
};

// Records the windows blocks open; with keepOpen the player's window stays
// open afterwards (so later requests find one open).
struct WindowLog {
    struct Entry {
        int kind;
        std::string name;
        const Machine* machine;
    };
    explicit WindowLog(bool keepOpen = true);
    ~WindowLog();
    std::vector<Entry> entries;
};

ItemStack blockStack(const std::string& name, int count = 1);
ItemStack screwdriver();
// "name count" of a stack; block items by their block's name.
std::string describe(const ItemStack& stack);

}  // namespace test
