#include "World/ChunkDataPayload.h"

void SerialCodec<Protocol::ChunkDataPayload>::encode(Bytes& out, const Protocol::ChunkDataPayload& payload) {
    out.reserve(out.size() + Protocol::ChunkDataPayload::byteSize);
    serializeInto(out, payload.x, payload.y, payload.z);
    for (int32_t id : payload.ids) serializeInto(out, id);
    out.insert(out.end(), payload.metas, payload.metas + 4096);
}

uint64_t SerialCodec<Protocol::ChunkDataPayload>::decode(const uint8_t* data, uint64_t size,
                                                          Protocol::ChunkDataPayload& payload) {
    if (data == nullptr || size < Protocol::ChunkDataPayload::byteSize) return 0;
    uint64_t position = 0;
    for (int32_t* field : {&payload.x, &payload.y, &payload.z}) {
        position += serial::decodeOne(data + position, size - position, *field);
    }
    for (int32_t& id : payload.ids) position += serial::decodeOne(data + position, size - position, id);
    for (uint8_t& meta : payload.metas) meta = data[position++];
    return position;
}
