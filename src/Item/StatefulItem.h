#pragma once
// A kind whose stacks carry a state of type T, owned by the stack. T is a
// value type with ==, a default value that is its zero state, and a byte form
// (an integer, or a type with a SerialCodec). A stack without state behaves
// exactly like one holding the zero state.
#include <string>

#include "Core/Serial.h"
#include "Item/Item.h"

template <typename T>
class StatefulItem : public Item {
public:
    // Stateful kinds do not stack unless they say so after construction.
    explicit StatefulItem(std::string name) : Item(std::move(name)) { setMaxStackSize(1); }

    void serializeState(Bytes& out, const ItemStack& stack) const override {
        serializeInto(out, readState(stack));
    }

    uint64_t deserializeState(const uint8_t* bytes, uint64_t length, ItemStack& stack) const override {
        T decoded{};
        uint64_t used = deserialize(bytes, length, decoded);
        if (used == 0 || !isStateInRange(decoded)) return 0;
        writableState(stack) = std::move(decoded);
        return used;
    }

    void copyState(ItemStack& destination, const ItemStack& source) const override {
        requireOwnStack(destination);
        const void* from = stateOf(source);
        if (from == nullptr) return;
        T* copy = new T(*static_cast<const T*>(from));
        destroyState(stateOf(destination));
        stateOf(destination) = copy;
    }

    void destroyState(void* state) const override { delete static_cast<T*>(state); }

    bool isStateEqual(const ItemStack& a, const ItemStack& b) const override {
        return readState(a) == readState(b);
    }

    // The stack's state, the zero state when it has none.
    const T& readState(const ItemStack& stack) const {
        requireOwnStack(stack);
        const void* state = stateOf(stack);
        return state == nullptr ? defaultState : *static_cast<const T*>(state);
    }

    // The stack's state for changing, made as the zero state when missing.
    T& writableState(ItemStack& stack) const {
        requireOwnStack(stack);
        void*& state = stateOf(stack);
        if (state == nullptr) state = new T{};
        return *static_cast<T*>(state);
    }

    // Whether a state read from a file or a peer is one this kind can hold
    // (for example a charge within the capacity); a refused state refuses the
    // whole stack.
    virtual bool isStateInRange(const T&) const { return true; }

    const T defaultState{};
};
