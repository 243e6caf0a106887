/*
 * Implements the canister item and the window recorder declared in the header. The canister keeps
 * one fluid name and an amount in its stack state. A pull gives at most what it holds of a
 * matching fluid, and a push takes the whole request if the canister holds no fluid name or the
 * same fluid. WindowLog installs a machine-window opener for its own lifetime.
 */
#include "BlockTestSupport.h"

#include <algorithm>

#include "Block/BlockRegistry.h"
#include "Controller/Controller.h"
#include "Core/Format.h"
#include "Item/ItemRegistry.h"
#include "Item/StatelessItem.h"
#include "TestContent.h"
#include "World/Fluid.h"
#include "World/ItemEntity.h"

namespace test {

int TestCanister::pullFluid(ItemStack& stack, const std::string& fluid, int maximum) const {
    CapsuleState& state = writableState(stack);
    if (state.fluid != fluid) return 0;
    // Holding 5 and asked for 8, the canister gives 5 and is left with 0.
    int taken = std::min(maximum, state.amount);
    state.amount -= taken;
    return taken;
}

int TestCanister::pushFluid(ItemStack& stack, const std::string& fluid, int maximum) const {
    CapsuleState& state = writableState(stack);
    if (!state.fluid.empty() && state.fluid != fluid) return 0;
    state.fluid = fluid;
    state.amount += maximum;
    return maximum;
}

ItemStack TestCanister::filled(const std::string& fluid, int amount) const {
    ItemStack stack(*itemRegistry.getItemByName(name), 1);
    writableState(stack) = CapsuleState{fluid, amount};
    return stack;
}

const TestCanister& canister() {
    static PerTest<const TestCanister*> kind;
    return *kind.get([] {
        registerGame();
        return &itemRegistry.registerItem<TestCanister>("test:canister");
    });
}

WindowLog::WindowLog(bool keepOpen) {
    setMachineWindowOpener([this, keepOpen](Player& player, const MachineWindowRequest& request) {
        entries.push_back({int(request.kind), request.controllerName, request.machine.get()});
        if (keepOpen) player.controller = std::make_unique<Controller>(&player);
    });
}

// Clears the opener so that later windows do not reach this destroyed log.
WindowLog::~WindowLog() { setMachineWindowOpener(nullptr); }

ItemStack screwdriver() { return item("main:screwdriver"); }

}  // namespace test
