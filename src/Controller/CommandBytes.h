#pragma once
// The argument and result blocks of controller calls and returns. Arguments
// are encoded one after the other in declaration order (integers
// little-endian, bool one byte, strings NUL-terminated, stacks in their byte
// form, stack lists as an i32 count and the stacks).
//
// The bytes come from a peer: each argument must lie wholly inside the
// block, every byte must be used, a list count must be covered by the bytes
// that remain and every stack must decode, or the whole block is refused.
// An empty block reads as every value at zero (player messages never carry
// one; only a direct call can).
#include <cstdint>
#include <tuple>
#include <utility>

#include "Core/Serial.h"
#include "Item/ItemStack.h"

namespace commandBytes {

template <typename Tuple, size_t... I>
bool decodeArgumentsAt(const uint8_t* data, uint64_t size, Tuple& values, std::index_sequence<I...>) {
    uint64_t position = 0;
    bool ok = true;
    auto readOne = [&](auto& value) {
        if (!ok) return;
        if (position >= size) {
            ok = false;
            return;
        }
        const uint64_t used = serial::decodeOne(data + position, size - position, value);
        if (used == 0) {
            ok = false;
            return;
        }
        position += used;
    };
    (readOne(std::get<I>(values)), ...);
    return ok && position == size;
}

template <typename... T>
bool decodeArguments(const uint8_t* data, uint64_t size, std::tuple<T...>& values) {
    if (size == 0) return true;
    if (data == nullptr) return false;
    return decodeArgumentsAt(data, size, values, std::index_sequence_for<T...>{});
}

// The whole block must be the one value; an empty block is the zero value.
template <typename R>
bool decodeResult(const uint8_t* data, uint64_t size, R& value) {
    if (size == 0) return true;
    if (data == nullptr) return false;
    return serial::decodeOne(data, size, value) == size;
}

}  // namespace commandBytes
