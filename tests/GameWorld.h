#pragma once
// The world fixture of block, item and machine tests: the game's content
// registered for the test, a local world in a temporary directory with a box
// of chunks loaded on the calling thread (all air, or what `fill` makes of
// them) and kept retained while it ticks, a player, and stacks of the game's
// items.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Serial.h"
#include "Item/IInventory.h"
#include "Item/ItemStack.h"
#include "Machine/Machine.h"
#include "TestWorlds.h"
#include "World/Player.h"

namespace test {

// Registers the game's content for this test (once per test) and starts the
// worker pool; the fluids get their atlas tiles as in the client.
void registerGame();

// registerGame() as the first member of a fixture whose other members need
// the game's content.
struct GameRegistered {
    GameRegistered() { registerGame(); }
};

// `count` items of a registered kind; `count` block items of a block.
ItemStack item(const std::string& name, int count = 1);
ItemStack blockStack(const std::string& name, int count = 1);
// "name count", block items by their block's name; "empty".
std::string describe(const ItemStack& stack);
// The items of a kind (an item's name; a block's for block items) in the
// slots.
int countIn(const IInventory& slots, const std::string& name);

struct GameWorld {
    // The chunks meeting the cell box [-32, 31] on every axis.
    GameWorld() : GameWorld(-32, 31) {}
    // The chunks meeting the cell box [lo, hi] on every axis.
    GameWorld(int lo, int hi) : GameWorld(lo, lo, lo, hi, hi, hi) {}
    GameWorld(int x0, int y0, int z0, int x1, int y1, int z1,
              std::function<void(TestLocalWorld&, Chunk&)> fill = nullptr);
    ~GameWorld();

    TestLocalWorld& operator*() { return holder->world; }
    TestLocalWorld* operator->() { return &holder->world; }

    // A player standing far away (so it never blocks placement), holding
    // `held` in slot 0.
    Player& player(ItemStack held = ItemStack());
    // A right click on face `side` of the cell: the block's onInteract.
    void click(int x, int y, int z, int side = 5);
    // Uses the player's held stack on face `side` of the cell.
    void use(int x, int y, int z, int side);
    // Places a block as a player with a block item would (canPlace, then the
    // cell set with notification); false when refused.
    bool place(int x, int y, int z, const std::string& name);
    // Sets a cell with notification, unchecked (pipes then join their
    // neighbours, lamps turn white).
    void setBlock(int x, int y, int z, const std::string& name, uint8_t meta = 0);
    // Writes a block and meta without telling anybody.
    void put(int x, int y, int z, const std::string& name, uint8_t meta = 0);
    // A copper wire or fluid pipe with exactly these connection bits.
    void wire(int x, int y, int z, uint8_t bits) { put(x, y, z, "main:copperWire", bits); }
    void pipe(int x, int y, int z, uint8_t bits) { put(x, y, z, "main:fluidPipe", bits); }

    // The cell's machine as a T (null when it is none).
    template <typename T>
    std::shared_ptr<T> machine(int x, int y, int z) {
        return std::dynamic_pointer_cast<T>(holder->world.getMachine(x, y, z));
    }
    // Puts a machine block and makes its machine from the bytes given, as
    // if its chunk had been loaded with that machine file.
    template <typename T>
    std::shared_ptr<T> withState(int x, int y, int z, const std::string& block, const Bytes& state, uint8_t meta = 0) {
        saveMachineFile(x, y, z, state);
        put(x, y, z, block, meta);
        return machine<T>(x, y, z);
    }
    void saveMachineFile(int x, int y, int z, const Bytes& state);
    // The staged or saved content of a cell's machine file (empty when none).
    Bytes machineFile(int x, int y, int z);

    void tick(int count = 1) { holder->world.runTicks(count); }

    // Drops lying in the world, as "name count" (block items by their
    // block's name), oldest first; then removes them.
    std::vector<std::string> takeDrops();

    std::unique_ptr<WorldInTempDir> holder;
    std::shared_ptr<Player> thePlayer;
};

}  // namespace test
