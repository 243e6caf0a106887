#pragma once
// Stand-in item kinds for the item tests, under names the game never uses,
// registered once per test into the global registry
// (the stack decoder looks kinds up there).
#include <ostream>
#include <string>

#include "Item/CapsuleState.h"
#include "Item/BasicToolState.h"
#include "Item/StatefulItem.h"
#include "Item/StatelessItem.h"
#include "StandInItems.h"

namespace test {

// Wears out after `maxUses`; a saved wear outside 0..maxUses is refused.
class WearingTool : public StatefulItem<BasicToolState> {
public:
    WearingTool(std::string name, int maxUses) : StatefulItem(std::move(name)), maxUses(maxUses) {}
    std::string getDisplayName(const ItemStack&) const override { return "Test Axe"; }
    bool isStateInRange(const BasicToolState& state) const override {
        return state.uses >= 0 && state.uses <= maxUses;
    }
    void wear(ItemStack& stack) const { ++writableState(stack).uses; }
    int uses(const ItemStack& stack) const { return readState(stack).uses; }
    const int maxUses;
};

// Holds 0..capacity J; only empty cells merge, as batteries do.
class Cell : public StatefulItem<int> {
public:
    Cell(std::string name, int capacity) : StatefulItem(std::move(name)), capacity(capacity) {}
    std::string getDisplayName(const ItemStack&) const override { return "Test Cell"; }
    bool isStateInRange(const int& charge) const override { return charge >= 0 && charge <= capacity; }
    bool canMerge(const ItemStack& a, const ItemStack& b) const override {
        return a.getItem() == this && b.getItem() == this && readState(a) == 0 && readState(b) == 0;
    }
    void charge(ItemStack& stack, int joules) const { writableState(stack) += joules; }
    const int capacity;
};

class Flask : public StatefulItem<CapsuleState> {
public:
    explicit Flask(std::string name) : StatefulItem(std::move(name)) {}
    std::string getDisplayName(const ItemStack&) const override { return "Test Flask"; }
    void fill(ItemStack& stack, std::string fluid, int amount) const {
        writableState(stack) = CapsuleState{std::move(fluid), amount};
    }
};

struct TestItems {
    StatelessItem& coal;      // "test:coal", 256 to a stack
    StatelessItem& iron;      // "test:ironIngot", 256 to a stack
    StatelessItem& pebble;    // "main:pebble", 64 to a stack
    WearingTool& axe;         // "main:testAxe", 8 uses, 1 to a stack
    Cell& cell;               // "main:testCell", 5000 J, 1 to a stack
    Flask& flask;             // "main:testFlask", 1 to a stack
};

const TestItems& testItems();

// An axe used `uses` times, a cell holding `joules`, a flask of `amount` ml.
ItemStack wornAxe(int uses);
ItemStack chargedCell(int joules);
ItemStack filledFlask(const std::string& fluid, int amount);

}  // namespace test

// Failure messages show a stack as its count, kind and byte form.
void PrintTo(const ItemStack& stack, std::ostream* out);
