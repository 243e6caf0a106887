#pragma once
// The byte form of a recipe's list of stacks: a 32-bit count, then each stack
// in the stack byte form. Unlike a slot, a recipe stack may hold more items
// than its kind stacks to (two batteries, three batteries), up to 256, so
// decoding checks the count against the byte form's limit only.
#include <vector>

#include "Core/Serial.h"
#include "Item/ItemStack.h"

struct RecipeStackList {
    std::vector<ItemStack> stacks;
};

template <>
struct SerialCodec<RecipeStackList> {
    static void encode(Bytes& out, const RecipeStackList& list) { serializeInto(out, list.stacks); }
    // Fails (0) on a bad count, an unknown name or a state its kind refuses;
    // `list` is then left as it was.
    static uint64_t decode(const uint8_t* data, uint64_t size, RecipeStackList& list);
};
