#pragma once
// The wire format between client and server after the greeting: frames of
// {u32 type, u32 payload length, payload}, little-endian, and the fixed
// records they carry. The greeting and log-in exchange is in Greeting.h.
#include <cstdint>
#include <optional>
#include <vector>

#include "Core/Serial.h"
#include "World/ChunkDataPayload.h"

namespace Protocol {

enum class MessageType : uint32_t {
    TimeOfDay = 0,      // client: empty keep-alive; server: u32 time of day
    ChunkRequest = 1,   // client: i32 x, y, z of a cell of the wanted chunk
    ChunkData = 2,      // server: a zlib stream of one ChunkDataPayload
    ProtocolError = 3,  // server: the error text
    Logout = 4,         // client: empty
    EntityMessage = 5,  // both: u64 entity id, then the entity's message
    BlockUpdates = 6,   // server: 20-byte BlockUpdate records
    CreateEntity = 7,   // server: u64 id, type name, NUL, state bytes
    DeleteEntity = 8,   // server: u64 id
    Chat = 9,           // server: u8 red, green, blue, then the text
};

constexpr uint32_t frameHeaderSize = 8;

// The longest payloads a reader accepts before it allocates anything; a
// longer announcement closes the connection. Clients send small frames
// only; the server's frames are bounded by what it builds (block updates go
// out in slices of at most this many bytes).
constexpr uint32_t maxClientPayload = 64 * 1024;
constexpr uint32_t maxServerPayload = 4 * 1024 * 1024;
// zlib's compressBound of a 20492-byte chunk payload.
uint32_t maxChunkDataPayload();

// The longest payload the server takes from a client, and the client from
// the server, for a frame of that type.
uint32_t maxPayloadFromClient(uint32_t type);
uint32_t maxPayloadFromServer(uint32_t type);

struct FrameHeader {
    uint32_t type = 0;
    uint32_t length = 0;
};
void encodeFrameHeader(uint8_t* out, FrameHeader header);
FrameHeader decodeFrameHeader(const uint8_t* data);
// Appends a whole frame: the header, then the payload's two parts.
void appendFrame(Bytes& out, uint32_t type, const uint8_t* head, size_t headLength, const uint8_t* body = nullptr,
                 size_t bodyLength = 0);

struct BlockUpdate {
    static constexpr uint32_t byteSize = 20;
    int32_t x = 0, y = 0, z = 0;
    int32_t id = 0;
    uint8_t meta = 0;
    bool operator==(const BlockUpdate&) const = default;
};
void encodeBlockUpdates(Bytes& out, const BlockUpdate* updates, size_t count);
// Appends BlockUpdates frames holding every record, each frame at most
// maxServerPayload long.
void appendBlockUpdateFrames(Bytes& out, const std::vector<BlockUpdate>& updates);
// The whole records of a BlockUpdates payload, in order; trailing bytes of
// an incomplete record are ignored.
std::vector<BlockUpdate> decodeBlockUpdates(const uint8_t* data, uint64_t length);

// Compresses a chunk payload as one zlib stream at level 6.
Bytes compressChunkData(const ChunkDataPayload& payload);
// The same stream appended to `out`, encoding through `scratch`: a sender
// that keeps both buffers allocates nothing per chunk. False (and `out` as
// it was) when compression fails.
bool appendCompressedChunkData(const ChunkDataPayload& payload, Bytes& scratch, Bytes& out);
// Inflates a ChunkData payload; it must give exactly 20492 bytes. On failure
// `zlibResult` and `inflatedLength` say what happened.
bool inflateChunkData(const uint8_t* data, uint64_t length, ChunkDataPayload& payload, int& zlibResult,
                      uint64_t& inflatedLength);

}  // namespace Protocol
