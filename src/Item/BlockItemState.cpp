/*
 * Stores a stack's block as its registry name, empty for none, and restores it through a block
 * registry lookup.
 */
#include "Item/BlockItemState.h"

#include "Block/Block.h"
#include "Block/BlockRegistry.h"

void SerialCodec<BlockItemState>::encode(Bytes& out, const BlockItemState& state) {
    serializeInto(out, state.block != nullptr ? state.block->name : std::string());
}

uint64_t SerialCodec<BlockItemState>::decode(const uint8_t* data, uint64_t size, BlockItemState& state) {
    std::string name;
    uint64_t used = serial::decodeOne(data, size, name);
    // A failed name read returns 0 before touching `state`.
    if (used == 0) return 0;
    state.block = blockRegistry.getBlockByName(name);
    return used;
}
