#pragma once
// Stacks of the game's energy and fluid items for machine tests, on the
// shared world fixture.
#include <memory>
#include <string>

#include "Core/Format.h"
#include "GameWorld.h"
#include "Item/ItemStack.h"
#include "Machine/Machine.h"

namespace test {

ItemStack battery(int joules);
ItemStack capsule(const std::string& fluid, int amount, bool large = true);
int batteryCharge(const ItemStack& stack);
int capsuleAmount(const ItemStack& stack);

}  // namespace test
