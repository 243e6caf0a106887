#pragma once
// A world for machine tests: the game's fluids, blocks, items, fuel and
// smelting rules and reactor recipes registered, and a box of chunks loaded
// on the calling thread (all air) and kept retained while it ticks.
#include <memory>
#include <string>

#include "Core/Format.h"
#include "Item/ItemStack.h"
#include "Machine/Machine.h"
#include "TestWorlds.h"

namespace test {

// Registers the game once; safe to call from every test.
void registerGame();

struct MachineWorld {
    // Loads the chunks meeting the cell box [lo, hi] on every axis.
    explicit MachineWorld(int lo = -32, int hi = 31);

    TestLocalWorld& operator*() { return holder->world; }
    TestLocalWorld* operator->() { return &holder->world; }

    // Writes a block and meta without telling anybody.
    void put(int x, int y, int z, const std::string& name, uint8_t meta = 0);
    // A copper wire or fluid pipe with exactly these connection bits.
    void wire(int x, int y, int z, uint8_t bits) { put(x, y, z, "main:copperWire", bits); }
    void pipe(int x, int y, int z, uint8_t bits) { put(x, y, z, "main:fluidPipe", bits); }
    // Places a block with notification, as a player would (pipes then join
    // their neighbours, lamps turn white).
    void place(int x, int y, int z, const std::string& name, uint8_t meta = 0);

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

    std::unique_ptr<WorldInTempDir> holder;
};

// Stacks of the game's items.
ItemStack item(const std::string& name, int count = 1);
ItemStack blockStack(const std::string& name, int count = 1);
ItemStack battery(int joules);
ItemStack capsule(const std::string& fluid, int amount, bool large = true);
int batteryCharge(const ItemStack& stack);
int capsuleAmount(const ItemStack& stack);
// "name count", or "empty"; block items by their block's name.
std::string describe(const ItemStack& stack);

}  // namespace test
