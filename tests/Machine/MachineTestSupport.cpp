/*
 * Builds and inspects item stacks for machine tests. battery and capsule make a stack and fill it
 * through its item kind; capsule leaves it empty for an empty fluid name. batteryCharge and
 * capsuleAmount return -1 when the stack holds another kind, so a wrong stack differs from a zero
 * charge.
 */
#include "MachineTestSupport.h"

#include "Core/Format.h"
#include "Item/Battery.h"
#include "Item/Capsule.h"

namespace test {

ItemStack battery(int joules) {
    ItemStack stack = item("main:battery");
    dynamic_cast<const Battery*>(stack.getItem())->pushEnergy(stack, joules);
    return stack;
}

ItemStack capsule(const std::string& fluid, int amount, bool large) {
    ItemStack stack = item(large ? "main:capsuleLargeTin" : "main:capsuleSmallTin");
    if (!fluid.empty()) dynamic_cast<const Capsule*>(stack.getItem())->pushFluid(stack, fluid, amount);
    return stack;
}

int batteryCharge(const ItemStack& stack) {
    auto* kind = dynamic_cast<const Battery*>(stack.getItem());
    return kind != nullptr ? kind->storedEnergy(stack) : -1;
}

int capsuleAmount(const ItemStack& stack) {
    auto* kind = dynamic_cast<const Capsule*>(stack.getItem());
    return kind != nullptr ? kind->amount(stack) : -1;
}

}  // namespace test
