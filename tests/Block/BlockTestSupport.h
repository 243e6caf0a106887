#pragma once
// What block tests use besides the shared world fixture: a fluid canister
// stand-in, a record of the windows blocks open, the screwdriver.
#include <string>
#include <utility>
#include <vector>

#include "Block/MachineWindow.h"
#include "GameWorld.h"
#include "Item/CapsuleState.h"
#include "Item/IFluidContainingItem.h"
#include "Item/StatefulItem.h"
#include "World/Player.h"

namespace test {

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

// The canister kind, registered with the game for this test.
const TestCanister& canister();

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

ItemStack screwdriver();

}  // namespace test
