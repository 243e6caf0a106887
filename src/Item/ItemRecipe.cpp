/*
 * Checks and carries out crafting between two inventories. The member canBeMade and make pass the
 * recipe's own inputs and output to the static versions. Those read and write slots only through
 * IInventory's getters and setStackInSlot. canBeMade counts matching input items across all source
 * slots and the free room in the target. make then takes inputs in slot order and places the
 * output, first topping up stacks that accept it and then using one empty slot. matchesQuery
 * filters recipes by a case-insensitive substring of display names.
 */
#include "Item/ItemRecipe.h"

#include <algorithm>
#include <cctype>

#include "Item/IInventory.h"
#include "Item/Item.h"

namespace {

// The input's kind decides the match, so its rules (such as ignoring tool wear) apply to the
// slot's stack; an empty slot never matches.
bool matches(const ItemStack& input, const ItemStack& slot) {
    return !slot.isEmpty() && input.getItem()->canMerge(input, slot);
}

bool canTake(const ItemStack& slot, const ItemStack& output) {
    return !slot.isEmpty() && slot.getItem()->canMerge(slot, output);
}

void toLower(std::string& text) {
    // std::tolower must get a value that fits in unsigned char, hence the cast before lowering
    // each byte.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
}

}  // namespace

bool ItemRecipe::canBeMade(IInventory& source, IInventory& target) const {
    return canBeMade(identity.inputs, identity.output, source, target);
}

void ItemRecipe::make(IInventory& source, IInventory& target) const {
    make(identity.inputs, identity.output, source, target);
}

bool ItemRecipe::canBeMade(const std::vector<ItemStack>& inputs, const ItemStack& output, IInventory& source,
                           IInventory& target) {
    for (const ItemStack& input : inputs) {
        // Summed in 64 bits because many full slots together may pass int's range. Example: an
        // input of 3 with matching slots of 2 and 2 gives 4, which is enough.
        int64_t present = 0;
        for (int i = 0; i < source.getNumSlots(); ++i) {
            const ItemStack slot = source.getStackInSlot(i);
            if (matches(input, slot)) present += slot.getCount();
        }
        if (present < input.getCount()) return false;
    }
    int64_t room = 0;
    for (int i = 0; i < target.getNumSlots(); ++i) {
        const ItemStack slot = target.getStackInSlot(i);
        // An empty target slot can take the whole output, so the check ends there with success.
        if (slot.isEmpty()) return true;
        // Room is summed over every accepting slot: an output of 4 fits across two stacks at 62 of
        // 64, which give 2 each.
        if (canTake(slot, output)) room += std::max(0, slot.getMaxStackSize() - slot.getCount());
    }
    return room >= output.getCount();
}

void ItemRecipe::make(const std::vector<ItemStack>& inputs, const ItemStack& output, IInventory& source,
                      IInventory& target) {
    for (const ItemStack& input : inputs) {
        int remaining = input.getCount();
        // Takes greedily in slot order: needing 3 from slots of 2 and 2 empties the first and
        // leaves 1 in the second.
        for (int i = 0; i < source.getNumSlots() && remaining > 0; ++i) {
            ItemStack slot = source.getStackInSlot(i);
            if (!matches(input, slot)) continue;
            const int taken = std::min(remaining, slot.getCount());
            remaining -= taken;
            slot.shrink(taken);
            source.setStackInSlot(i, slot);
        }
    }
    // Every write goes through setStackInSlot, so a machine sees each one.
    ItemStack rest = output;
    for (int i = 0; i < target.getNumSlots() && !rest.isEmpty(); ++i) {
        ItemStack slot = target.getStackInSlot(i);
        if (!canTake(slot, rest)) continue;
        // The clamp's lower bound makes a slot already above its maximum give no room instead of a
        // negative amount.
        const int moved = std::clamp(slot.getMaxStackSize() - slot.getCount(), 0, rest.getCount());
        slot.setCount(slot.getCount() + moved);
        rest.shrink(moved);
        target.setStackInSlot(i, slot);
    }
    if (rest.isEmpty()) return;
    // Whatever did not fit on existing stacks goes whole into the first empty slot.
    for (int i = 0; i < target.getNumSlots(); ++i) {
        if (target.getStackInSlot(i).isEmpty()) {
            target.setStackInSlot(i, rest);
            return;
        }
    }
}

bool ItemRecipe::matchesQuery(std::string query) const {
    toLower(query);
    auto found = [&](const ItemStack& stack) {
        // An empty query matches every recipe without looking at any name.
        if (query.empty()) return true;
        std::string name = stack.getItem()->getDisplayName(stack);
        toLower(name);
        return name.find(query) != std::string::npos;
    };
    return std::any_of(identity.inputs.begin(), identity.inputs.end(), found) || found(identity.output);
}
