#pragma once
// The state of a capsule: the fluid it holds (empty name for none) and the
// amount in millilitres. Byte form: the name, 0x00, the amount in 4 bytes.
#include <cstdint>
#include <string>

#include "Core/Serial.h"

struct CapsuleState {
    std::string fluid;
    int32_t amount = 0;
    bool operator==(const CapsuleState&) const = default;
};

template <>
struct SerialCodec<CapsuleState> {
    static void encode(Bytes& out, const CapsuleState& state) { serializeInto(out, state.fluid, state.amount); }
    static uint64_t decode(const uint8_t* bytes, uint64_t length, CapsuleState& state) {
        // Decoded apart so that a failure leaves `state` as it was.
        CapsuleState read;
        uint64_t used = deserialize(bytes, length, read.fluid, read.amount);
        if (used != 0) state = std::move(read);
        return used;
    }
};
