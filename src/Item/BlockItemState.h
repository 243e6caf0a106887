#pragma once
// The per-stack state of "main:block" stacks: the block the stack carries
// (owned by the block registry, not by the stack). Its byte form is the
// block's name and a 0 byte.
#include <cstdint>

#include "Core/Serial.h"

class Block;

struct BlockItemState {
    Block* block = nullptr;
    bool operator==(const BlockItemState&) const = default;
};

template <>
struct SerialCodec<BlockItemState> {
    static void encode(Bytes& out, const BlockItemState& state);
    // A name the block registry does not know gives the air block.
    static uint64_t decode(const uint8_t* data, uint64_t size, BlockItemState& state);
};
