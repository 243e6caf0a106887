#pragma once
// A number of items of one kind, with the per-stack state that the kind owns
// (tool wear, battery charge, capsule fluid, carried block).
//
// Invariants: the empty stack is {no item, count 0, no state}; a stack holds
// an item exactly when its count is not 0; a count never exceeds
// ItemStack::maxCount, which is what the byte form can carry. A stack without
// state behaves as if it held its kind's default state.
#include <cstdint>
#include <string>

#include "Core/Serial.h"

class Item;

class ItemStack {
public:
    // The byte form keeps count - 1 in one byte.
    static constexpr int maxCount = 256;

    // The empty stack.
    ItemStack() = default;
    // One item, or `count` items, of a kind, without state. A count of 0 gives
    // the empty stack; a count outside 0..maxCount is a programming error.
    explicit ItemStack(Item& item, int count = 1);
    // `count` items of the kind registered under `name`. An unknown name is a
    // programming error of the caller; it is logged and gives the empty stack.
    ItemStack(const std::string& name, int count);

    ItemStack(const ItemStack& other);
    ItemStack(ItemStack&& other) noexcept;
    ItemStack& operator=(const ItemStack& other);
    ItemStack& operator=(ItemStack&& other) noexcept;
    ~ItemStack();

    Item* getItem() const { return item; }
    int getCount() const { return count; }
    bool isEmpty() const { return count == 0; }
    // The kind's maximum stack size; 0 for the empty stack.
    int getMaxStackSize() const;

    // Sets the count; 0 makes this the empty stack.
    void setCount(int newCount);
    // Takes `amount` items out (at most the count); the stack becomes empty
    // when its last item goes.
    void shrink(int amount);

    // Same kind, same count and equal state; all empty stacks are equal.
    bool operator==(const ItemStack& other) const;

    // The click rules of inventory windows: this is the clicked slot's stack,
    // `other` the stack held on the cursor. Both are changed in place.
    void leftMergeFrom(ItemStack& other);
    void rightMergeFrom(ItemStack& other);

    void swap(ItemStack& other) noexcept;

private:
    friend class Item;
    friend struct SerialCodec<ItemStack>;

    void reset() noexcept;
    void copyFrom(const ItemStack& other);

    Item* item = nullptr;
    int count = 0;
    // Owned; created, copied, compared and freed only through `item`.
    void* state = nullptr;
};

// The byte form: the kind's name, 0x00, count - 1 in one byte, then the
// kind's state bytes. The empty stack is the single byte 0x00.
template <>
struct SerialCodec<ItemStack> {
    static void encode(Bytes& out, const ItemStack& stack);
    // Bytes come from files and peers: a name that is not registered, a count
    // above the kind's maximum stack size and a state the kind refuses all
    // fail (0 is returned and `target` is left as it was).
    static uint64_t decode(const uint8_t* bytes, uint64_t length, ItemStack& target);
};
