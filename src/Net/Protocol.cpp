/*
 * Builds and parses the frames of the wire format. Headers are written byte by byte, least
 * significant first. Whole frames are appended to a caller's growing buffer, so many frames can
 * share one buffer and one write. Block updates are cut into as many frames as their size needs.
 * Each chunk payload goes through exactly one zlib stream each way, and inflating checks that
 * stream's length closely.
 */
#include "Net/Protocol.h"

#include <zlib.h>

namespace Protocol {

// The longest stream compress2 can produce from one record: the ceiling a reader applies to
// ChunkData frames instead of maxServerPayload.
uint32_t maxChunkDataPayload() { return uint32_t(compressBound(ChunkDataPayload::byteSize)); }

// The type is ignored: every client frame has the same ceiling.
uint32_t maxPayloadFromClient(uint32_t) { return maxClientPayload; }

uint32_t maxPayloadFromServer(uint32_t type) {
    return type == uint32_t(MessageType::ChunkData) ? maxChunkDataPayload() : maxServerPayload;
}

// Byte i of each field lands at offset i, so type 6 becomes 06 00 00 00.
void encodeFrameHeader(uint8_t* out, FrameHeader header) {
    for (int i = 0; i < 4; ++i) {
        out[i] = uint8_t(header.type >> (8 * i));
        out[4 + i] = uint8_t(header.length >> (8 * i));
    }
}

void appendFrame(Bytes& out, uint32_t type, const uint8_t* head, size_t headLength, const uint8_t* body,
                 size_t bodyLength) {
    uint8_t header[frameHeaderSize];
    // The length covers head and body together: a 12-byte ChunkRequest head with no body gives a
    // length of 12 and a 20-byte frame.
    encodeFrameHeader(header, {type, uint32_t(headLength + bodyLength)});
    out.insert(out.end(), header, header + frameHeaderSize);
    if (headLength > 0) out.insert(out.end(), head, head + headLength);
    if (bodyLength > 0) out.insert(out.end(), body, body + bodyLength);
}

FrameHeader decodeFrameHeader(const uint8_t* data) {
    FrameHeader header;
    serial::decodeOne(data, 4, header.type);
    serial::decodeOne(data + 4, 4, header.length);
    return header;
}

void encodeBlockUpdates(Bytes& out, const BlockUpdate* updates, size_t count) {
    out.reserve(out.size() + count * BlockUpdate::byteSize);
    for (size_t i = 0; i < count; ++i) {
        const BlockUpdate& u = updates[i];
        // 16 bytes of coordinates and id, one byte of meta, and three zero bytes that pad each
        // record to BlockUpdate::byteSize.
        serializeInto(out, u.x, u.y, u.z, u.id, u.meta, uint8_t(0), uint8_t(0), uint8_t(0));
    }
}

void appendBlockUpdateFrames(Bytes& out, const std::vector<BlockUpdate>& updates) {
    // 4194304 / 20 = 209715 records per frame; 500000 updates go out as 209715, 209715 and 80570.
    // An empty vector appends no frame.
    constexpr size_t perFrame = maxServerPayload / BlockUpdate::byteSize;
    Bytes payload;
    for (size_t first = 0; first < updates.size(); first += perFrame) {
        payload.clear();
        encodeBlockUpdates(payload, updates.data() + first, std::min(perFrame, updates.size() - first));
        appendFrame(out, uint32_t(MessageType::BlockUpdates), payload.data(), payload.size());
    }
}

std::vector<BlockUpdate> decodeBlockUpdates(const uint8_t* data, uint64_t length) {
    // Integer division drops a partial record: 45 bytes give 2 records.
    std::vector<BlockUpdate> updates(length / BlockUpdate::byteSize);
    for (BlockUpdate& u : updates) {
        deserialize(data, BlockUpdate::byteSize, u.x, u.y, u.z, u.id, u.meta);
        data += BlockUpdate::byteSize;
    }
    return updates;
}

Bytes compressChunkData(const ChunkDataPayload& payload) {
    Bytes plain, packed;
    if (!appendCompressedChunkData(payload, plain, packed)) return {};
    return packed;
}

bool appendCompressedChunkData(const ChunkDataPayload& payload, Bytes& scratch, Bytes& out) {
    // The scratch holds the record and, behind it, room for its stream. Kept
    // at that size it is never cleared nor filled with zeros again: a server
    // sends chunk after chunk through the same buffers.
    constexpr uLong plainSize = uLong(ChunkDataPayload::byteSize);
    const uLong bound = compressBound(plainSize);
    // Resized only when the size differs, so reused buffers keep their allocation.
    if (scratch.size() != plainSize + bound) scratch.resize(plainSize + bound);
    SerialCodec<ChunkDataPayload>::encodeTo(scratch.data(), payload);
    uint8_t* packed = scratch.data() + plainSize;
    uLongf size = bound;
    if (compress2(packed, &size, scratch.data(), plainSize, 6) != Z_OK) return false;
    // Appended only after compression succeeded, which leaves `out` untouched on failure.
    out.insert(out.end(), packed, packed + size);
    return true;
}

bool inflateChunkData(const uint8_t* data, uint64_t length, ChunkDataPayload& payload, int& zlibResult,
                      uint64_t& inflatedLength) {
    // One byte of room beyond the record, so a longer stream shows as longer.
    Bytes plain(ChunkDataPayload::byteSize + 1);
    uLongf size = uLongf(plain.size());
    zlibResult = uncompress(plain.data(), &size, data, uLong(length));
    inflatedLength = size;
    if (zlibResult != Z_OK || size != ChunkDataPayload::byteSize) {
        if (zlibResult == Z_BUF_ERROR && size == plain.size()) inflatedLength = size;
        return false;
    }
    // The decode must consume every inflated byte, or the payload is rejected.
    return SerialCodec<ChunkDataPayload>::decode(plain.data(), size, payload) == size;
}

}  // namespace Protocol
