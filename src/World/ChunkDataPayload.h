#pragma once
// The chunk-data record of the network protocol: a chunk's origin and cells,
// 20492 bytes little-endian without gaps (framing and compression are the
// connection's business).
#include <cstdint>

#include "Core/Serial.h"

namespace Protocol {

struct ChunkDataPayload {
    static constexpr uint64_t byteSize = 12 + 4096 * 4 + 4096;

    int32_t x = 0, y = 0, z = 0;  // chunk origin
    int32_t ids[4096] = {};       // cell-index order: x + 16y + 256z
    uint8_t metas[4096] = {};
};

}  // namespace Protocol

template <>
struct SerialCodec<Protocol::ChunkDataPayload> {
    static void encode(Bytes& out, const Protocol::ChunkDataPayload& payload);
    // Writes the 20492 bytes at `to`.
    static void encodeTo(uint8_t* to, const Protocol::ChunkDataPayload& payload);
    // Needs the full 20492 bytes; returns them as consumed, else 0.
    static uint64_t decode(const uint8_t* data, uint64_t size, Protocol::ChunkDataPayload& payload);
};
