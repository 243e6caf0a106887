/*
 * Decodes a recipe stack list: a count, then that many stacks in ItemStack's byte form. The stacks
 * go into a fresh vector, so on any failure 0 is returned and the list keeps its old stacks.
 */
#include "Item/RecipeStackList.h"

#include <cstring>

#include "Item/Item.h"
#include "Item/ItemRegistry.h"

namespace {

// One stack of any count the byte form can carry.
uint64_t decodeRecipeStack(const uint8_t* data, uint64_t size, ItemStack& target) {
    if (size == 0) return 0;
    if (data[0] == 0) {
        target = ItemStack();
        return 1;
    }
    const void* end = std::memchr(data, 0, size);
    if (end == nullptr) return 0;
    const uint64_t nameLength = uint64_t(static_cast<const uint8_t*>(end) - data);
    // At least the count byte and one state byte must follow the name's terminator.
    if (size <= nameLength + 2) return 0;
    Item* kind = itemRegistry.getItemByName(std::string(reinterpret_cast<const char*>(data), nameLength));
    if (kind == nullptr) return 0;
    // The state is read into a one-item stack and the count is set afterwards, so any count from 1
    // to 256 is accepted, even above the kind's maximum stack size.
    ItemStack stack(*kind, 1);
    const uint64_t stateLength = kind->deserializeState(data + nameLength + 2, size - nameLength - 2, stack);
    if (stateLength == 0) return 0;
    stack.setCount(int(data[nameLength + 1]) + 1);
    target = std::move(stack);
    return nameLength + 2 + stateLength;
}

}  // namespace

uint64_t SerialCodec<RecipeStackList>::decode(const uint8_t* data, uint64_t size, RecipeStackList& list) {
    int32_t count = 0;
    uint64_t position = serial::decodeCount(data, size, count);
    if (position == 0) return 0;
    // Starts as `count` empty stacks, each overwritten in order by the loop below.
    std::vector<ItemStack> decoded(static_cast<size_t>(count));
    for (ItemStack& stack : decoded) {
        const uint64_t used = decodeRecipeStack(data + position, size - position, stack);
        if (used == 0) return 0;
        position += used;
    }
    list.stacks = std::move(decoded);
    return position;
}
