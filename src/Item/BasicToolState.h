#pragma once
// The state of a hand tool: the uses spent. Byte form: 4 bytes little-endian.
#include <cstdint>

#include "Core/Serial.h"

struct BasicToolState {
    int32_t uses = 0;
    bool operator==(const BasicToolState&) const = default;
};

template <>
struct SerialCodec<BasicToolState> {
    static void encode(Bytes& out, const BasicToolState& state) { serializeInto(out, state.uses); }
    static uint64_t decode(const uint8_t* bytes, uint64_t length, BasicToolState& state) {
        return deserialize(bytes, length, state.uses);
    }
};
