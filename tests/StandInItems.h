#pragma once
// Plain stand-in item kinds shared by tests that run without the game's
// content, under names the game never uses: "test:coal" and
// "test:ironIngot", 256 to a stack. Registered once per test into the global
// registry (the stack decoder looks kinds up there).
#include "Item/ItemStack.h"
#include "Item/StatelessItem.h"

namespace test {

struct StandInItems {
    StatelessItem& coal;
    StatelessItem& iron;
};

const StandInItems& standInItems();

ItemStack coal(int count);
ItemStack iron(int count);

}  // namespace test
