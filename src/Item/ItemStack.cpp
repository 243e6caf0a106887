/*
 * Implements ItemStack's lifetime, count rules, click merging and byte form. The kind behind
 * `item` owns the state: copying, freeing, comparing and reading or writing state all go through
 * it, so item, count and state always move together. Construction and setCount keep the
 * invariants, copy assignment uses copy-and-swap, and moves leave the source empty.
 */
#include "Item/ItemStack.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "Core/Format.h"
#include "Core/Log.h"
#include "Item/Item.h"
#include "Item/ItemRegistry.h"

ItemStack::ItemStack(Item& item, int count) {
    // The range is checked before anything is stored, so a count of 0 leaves the default empty
    // stack with no kind attached.
    if (count < 0 || count > maxCount) {
        crash(formatString("A stack of $+ cannot hold $+ items", item.name, count));
    }
    if (count > 0) {
        this->item = &item;
        this->count = count;
    }
}

ItemStack::ItemStack(const std::string& name, int count) {
    Item* found = itemRegistry.getItemByName(name);
    if (found == nullptr) {
        Log::error(formatString("No item is named '$+'; the stack stays empty", name));
        return;
    }
    // Built through the other constructor so that its count check applies, then swapped into this
    // still-empty stack.
    ItemStack made(*found, count);
    swap(made);
}

ItemStack::ItemStack(const ItemStack& other) { copyFrom(other); }

ItemStack::ItemStack(ItemStack&& other) noexcept
    : item(std::exchange(other.item, nullptr)),
      count(std::exchange(other.count, 0)),
      state(std::exchange(other.state, nullptr)) {}

ItemStack& ItemStack::operator=(const ItemStack& other) {
    // Self-assignment must not free the state it is about to copy.
    if (this != &other) {
        // Copy-and-swap: the old state is freed when `copy` is destroyed, only after the new state
        // has been made.
        ItemStack copy(other);
        swap(copy);
    }
    return *this;
}

ItemStack& ItemStack::operator=(ItemStack&& other) noexcept {
    if (this != &other) {
        // This stack's state is freed first, so after the swap `other` is left as the empty stack.
        reset();
        swap(other);
    }
    return *this;
}

ItemStack::~ItemStack() { reset(); }

void ItemStack::reset() noexcept {
    if (item != nullptr) item->destroyState(state);
    item = nullptr;
    count = 0;
    state = nullptr;
}

// Only into a stack without state (a fresh one).
void ItemStack::copyFrom(const ItemStack& other) {
    item = other.item;
    count = other.count;
    // Only a stack with a kind has state to copy; the kind creates this stack's own copy.
    if (item != nullptr) item->copyState(*this, other);
}

void ItemStack::swap(ItemStack& other) noexcept {
    std::swap(item, other.item);
    std::swap(count, other.count);
    std::swap(state, other.state);
}

int ItemStack::getMaxStackSize() const { return item == nullptr ? 0 : item->getMaxStackSize(); }

void ItemStack::setCount(int newCount) {
    if (newCount < 0 || newCount > maxCount || (newCount > 0 && item == nullptr)) {
        crash(formatString("A stack of $+ cannot hold $+ items",
                           item == nullptr ? std::string("nothing") : item->name, newCount));
    }
    if (newCount == 0) {
        // Going to 0 frees the state and clears the kind, which keeps the empty-stack invariant.
        reset();
    } else {
        count = newCount;
    }
}

void ItemStack::shrink(int amount) {
    if (amount < 0) crash(formatString("Cannot take $+ items out of a stack", amount));
    // Clamped to the count: shrinking a stack of 4 by 10 leaves the empty stack instead of
    // crashing.
    setCount(count - std::min(amount, count));
}

bool ItemStack::operator==(const ItemStack& other) const {
    if (item == nullptr) return other.item == nullptr;
    return item == other.item && count == other.count && item->isStateEqual(*this, other);
}

void ItemStack::leftMergeFrom(ItemStack& other) {
    if (count != 0 && other.count != 0 && item->canMerge(*this, other)) {
        // Negative when this stack holds more than its kind allows: the excess
        // goes back to the other stack.
        int moved = std::min(item->getMaxStackSize() - count, other.count);
        // Example: slot at 60 of 64 and cursor at 10 moves 4, giving 64 and 6. A full slot gives 0
        // here and falls through to the swap, as do mismatched kinds.
        if (moved != 0) {
            count += moved;
            other.setCount(other.count - moved);
            return;
        }
    }
    swap(other);
}

void ItemStack::rightMergeFrom(ItemStack& other) {
    if (isEmpty()) {
        if (other.isEmpty()) return;
        // A kind that stacks to 1 cannot be split, so leftMergeFrom swaps the cursor's stack into
        // the empty slot.
        if (other.item->getMaxStackSize() == 1) {
            leftMergeFrom(other);
            return;
        }
        // The copy carries the state; the slot gets one item and the cursor loses one.
        ItemStack one(other);
        one.count = 1;
        swap(one);
        other.shrink(1);
        return;
    }
    if (other.isEmpty()) {
        // Split: the cursor takes the larger half.
        int before = count;
        other = *this;
        // Example: 7 leaves 3 in the slot and 4 on the cursor; a single item moves wholly to the
        // cursor and the slot becomes empty.
        other.count = before - before / 2;
        setCount(before / 2);
        return;
    }
    // Adds one item when the kinds merge and the slot has room; otherwise the left-click rules
    // merge or swap.
    if (item->canMerge(*this, other) && count < item->getMaxStackSize()) {
        count += 1;
        other.shrink(1);
        return;
    }
    leftMergeFrom(other);
}

void SerialCodec<ItemStack>::encode(Bytes& out, const ItemStack& stack) {
    if (stack.item == nullptr) {
        out.push_back(0);
        return;
    }
    out.insert(out.end(), stack.item->name.begin(), stack.item->name.end());
    out.push_back(0);
    // Counts 1..256 are stored as 0..255, so 64 is written as 63.
    out.push_back(static_cast<uint8_t>(stack.count - 1));
    stack.item->serializeState(out, stack);
}

uint64_t SerialCodec<ItemStack>::decode(const uint8_t* bytes, uint64_t length, ItemStack& target) {
    if (bytes == nullptr || length == 0) return 0;
    if (bytes[0] == 0) {
        target = ItemStack();
        return 1;
    }
    const void* terminator = std::memchr(bytes, 0, length);
    if (terminator == nullptr) return 0;
    uint64_t nameLength = static_cast<const uint8_t*>(terminator) - bytes;
    // The count byte and at least one state byte follow the terminator.
    if (length <= nameLength + 2) return 0;

    Item* item = itemRegistry.getItemByName(std::string_view(reinterpret_cast<const char*>(bytes), nameLength));
    if (item == nullptr) return 0;
    // The byte 63 reads as 64, which must not exceed the kind's maximum stack size.
    int count = bytes[nameLength + 1] + 1;
    if (count > item->getMaxStackSize()) return 0;

    // Decoded into a separate stack so that `target` stays untouched on any failure;
    // deserializeState reports 0 for bytes it refuses.
    ItemStack decoded(*item, count);
    uint64_t stateLength = item->deserializeState(bytes + nameLength + 2, length - nameLength - 2, decoded);
    if (stateLength == 0) return 0;
    target = std::move(decoded);
    // Bytes used: the name, its terminator, the count byte and the state bytes.
    return nameLength + 2 + stateLength;
}
