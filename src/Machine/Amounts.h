#pragma once
// Moving whole amounts (joules, millilitres) in and out of a machine's store.
// A request of 0 or less moves nothing, so a bad request never runs a store
// backwards.
#include <algorithm>
#include <cstdint>

// Takes up to `amount` out of `store`; returns what was taken.
inline int takeFromStore(int32_t& store, int amount) {
    const int taken = std::min(amount, store);
    if (taken <= 0) return 0;
    store -= taken;
    return taken;
}

// Puts up to `amount` into `store` without passing `capacity`; returns what
// was accepted.
inline int putIntoStore(int32_t& store, int32_t capacity, int amount) {
    const int accepted = std::min(amount, capacity - store);
    if (accepted <= 0) return 0;
    store += accepted;
    return accepted;
}
