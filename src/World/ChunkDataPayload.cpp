/*
 * Turns the chunk-data record into a fixed block of bytes and back: origin, then each cell id as
 * four little-endian bytes, then the metas copied raw. encode grows the buffer by the whole record
 * and lets encodeTo fill it without checks. decode rejects short input before reading anything.
 */
#include "World/ChunkDataPayload.h"

#include <cstring>

void SerialCodec<Protocol::ChunkDataPayload>::encode(Bytes& out, const Protocol::ChunkDataPayload& payload) {
    const size_t at = out.size();
    out.resize(at + Protocol::ChunkDataPayload::byteSize);
    encodeTo(out.data() + at, payload);
}

namespace {

uint8_t* putLittleEndian(uint8_t* to, int32_t value) {
    const auto bits = uint32_t(value);
    // Low byte first, from the unsigned bits: -1 becomes four 0xFF bytes.
    for (int i = 0; i < 4; ++i) to[i] = uint8_t(bits >> (8 * i));
    return to + 4;
}

}  // namespace

// Written in place, once per chunk a server sends: no growth checks per value.
void SerialCodec<Protocol::ChunkDataPayload>::encodeTo(uint8_t* to, const Protocol::ChunkDataPayload& payload) {
    for (int32_t field : {payload.x, payload.y, payload.z}) to = putLittleEndian(to, field);
    for (int32_t id : payload.ids) to = putLittleEndian(to, id);
    std::memcpy(to, payload.metas, sizeof(payload.metas));
}

uint64_t SerialCodec<Protocol::ChunkDataPayload>::decode(const uint8_t* data, uint64_t size,
                                                          Protocol::ChunkDataPayload& payload) {
    // Rejected before any field is written, so the payload stays untouched.
    if (data == nullptr || size < Protocol::ChunkDataPayload::byteSize) return 0;
    uint64_t position = 0;
    for (int32_t* field : {&payload.x, &payload.y, &payload.z}) {
        position += serial::decodeOne(data + position, size - position, *field);
    }
    for (int32_t& id : payload.ids) position += serial::decodeOne(data + position, size - position, id);
    for (uint8_t& meta : payload.metas) meta = data[position++];
    return position;
}
