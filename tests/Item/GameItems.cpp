/*
 * Turns each slot of a SlotInventory into its "name count" text, in slot order.
 */
#include "GameItems.h"

namespace test {

std::vector<std::string> SlotInventory::describeSlots() const {
    std::vector<std::string> texts;
    for (const ItemStack& stack : slots) texts.push_back(describe(stack));
    return texts;
}

}  // namespace test
