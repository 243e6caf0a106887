// Decoding what a peer sends: frames against their caps, log-in and
// registration requests, the log-in payload, block updates and chunk data.
#include <zlib.h>

#include <gtest/gtest.h>

#include "Net/FrameReader.h"
#include "Net/Greeting.h"
#include "Net/Protocol.h"

namespace {

using namespace Protocol;

// A byte source over a fixed buffer.
struct Bytes_ {
    Bytes data;
    size_t at = 0;
};
// Copies exactly n bytes and advances at, or returns false and consumes nothing when fewer remain.
// at never passes the buffer's size, so the subtraction cannot wrap. The lambda holds in by
// reference, so the Bytes_ must outlive the source.
ByteSource sourceOf(Bytes_& in) {
    return [&in](uint8_t* out, uint32_t n) {
        if (in.data.size() - in.at < n) return false;
        std::copy(in.data.begin() + in.at, in.data.begin() + in.at + n, out);
        in.at += n;
        return true;
    };
}

// An 8-byte header declaring length, then bodyBytes of filler, so a frame can claim more body than
// it carries.
Bytes frame(uint32_t type, uint32_t length, size_t bodyBytes) {
    Bytes out(8);
    encodeFrameHeader(out.data(), {type, length});
    out.resize(8 + bodyBytes, 0x11);
    return out;
}

TEST(FrameReader, LengthsAreCheckedAgainstTheCapBeforeReading) {
    struct Case {
        Bytes bytes;
        PayloadCap cap;
        FrameReadResult result;
    };
    const uint32_t chunkCap = maxChunkDataPayload();
    // With bodyBytes 0, the oversized rows can give TooLong only if the length is checked against
    // the cap before any body is read. A body shorter than its declared length, or fewer than 8
    // header bytes, gives Failed. The client cap is 65536: 65536 passes and 65537 does not.
    const Case cases[] = {
        {frame(4, 0, 0), maxPayloadFromClient, FrameReadResult::Ok},
        {frame(5, 65536, 65536), maxPayloadFromClient, FrameReadResult::Ok},
        {frame(5, 65537, 65537), maxPayloadFromClient, FrameReadResult::TooLong},
        {frame(5, 0xffffffff, 0), maxPayloadFromClient, FrameReadResult::TooLong},
        {frame(2, chunkCap, chunkCap), maxPayloadFromServer, FrameReadResult::Ok},
        {frame(2, chunkCap + 1, 0), maxPayloadFromServer, FrameReadResult::TooLong},
        {frame(6, 1 << 20, 0), maxPayloadFromServer, FrameReadResult::Failed},  // cut short
        {frame(6, 1, 0), maxPayloadFromServer, FrameReadResult::Failed},
        {Bytes{1, 0, 0}, maxPayloadFromServer, FrameReadResult::Failed},
    };
    for (const Case& c : cases) {
        Bytes_ in{c.bytes};
        Frame f;
        EXPECT_EQ(readFrame(sourceOf(in), c.cap, f), c.result) << c.bytes.size();
    }
}

TEST(Greeting, LogInRequestsAreJudgedByMethodAndLengths) {
    struct Case {
        Bytes bytes;
        RequestRead result;
        std::string name, password;
    };
    // A session request: bytes 1 and 36, then 32 bytes of 7, then the four name bytes 'a', 'b',
    // NUL, 'd'. This gives 36 = 32 + 4, and the name stops at the NUL.
    Bytes session{1, 36};
    session.resize(34, 7);
    for (char c : std::string("ab\0d", 4)) session.push_back(uint8_t(c));
    // In the password cases the second byte is the length of the rest and the third is the name's
    // length: 6 = 1 + 2 + 3 for name "ab" and password "pwx".
    const Case cases[] = {
        {{2, 6, 2, 'a', 'b', 'p', 'w', 'x'}, RequestRead::Ok, "ab", "pwx"},
        {{2, 6, 2, 'a', 0, 'p', 0, 'x'}, RequestRead::Ok, "a", "p"},  // cut at the first NUL
        {session, RequestRead::Ok, "ab", ""},
        {{1, 32}, RequestRead::Malformed, "", ""},
        {{2, 0}, RequestRead::Malformed, "", ""},
        {{2, 3, 5, 'a', 'b', 'c', 'd', 'e'}, RequestRead::Malformed, "", ""},
        {{2, 9, 2, 'a', 'b', 'p'}, RequestRead::Malformed, "", ""},
        {{3, 1, 0}, RequestRead::Malformed, "", ""},
        {{2}, RequestRead::Closed, "", ""},
        {{}, RequestRead::Closed, "", ""},
    };
    for (const Case& c : cases) {
        Bytes_ in{c.bytes};
        LoginRequest request;
        ASSERT_EQ(readLoginRequest(sourceOf(in), request), c.result) << c.bytes.size();
        if (c.result != RequestRead::Ok) continue;
        EXPECT_EQ(request.name, c.name);
        EXPECT_EQ(request.password, c.password);
    }
}

TEST(Greeting, ClientRequestsRefuseLengthsThatWouldWrap) {
    std::string error;
    // By these expectations, one length byte covers the name-length byte, the name and the
    // password. 1 + 200 + 54 = 255 fits, while 55 would make 256. A session login carries 32 + 223
    // = 255 bytes after its two header bytes, and 224 would not fit.
    EXPECT_EQ(encodePasswordLogin("al", "pw", error), (Bytes{2, 5, 2, 'a', 'l', 'p', 'w'}));
    EXPECT_EQ(encodePasswordLogin(std::string(200, 'n'), std::string(54, 'p'), error).size(), 3u + 254u);
    EXPECT_TRUE(encodePasswordLogin(std::string(200, 'n'), std::string(55, 'p'), error).empty());
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(encodeSessionLogin(std::string(223, 'n'), {}, error).size(), 2u + 32u + 223u);
    EXPECT_TRUE(encodeSessionLogin(std::string(224, 'n'), {}, error).empty());
    EXPECT_TRUE(encodeRegistration("name", std::string(256, 'p'), error).empty());
    // A registration gives the name's length, then the password's, then both strings; a 256-byte
    // password cannot have its length in one byte, so the result is empty.
    EXPECT_EQ(encodeRegistration("ab", "c", error), (Bytes{2, 1, 'a', 'b', 'c'}));
}

TEST(Greeting, LoginPayloadRoundTripAndCaps) {
    LoginPayload payload;
    payload.session.bytes.fill(3);
    payload.playerId = 77;
    payload.playerState = {1, 2, 3};
    payload.blockNames = {"main:air", "main:stone"};
    payload.timeOfDay = 1234;
    Bytes bytes = encodeLoginPayload(payload);
    Bytes_ in{bytes};
    LoginPayload read;
    ASSERT_TRUE(readLoginPayload(sourceOf(in), read));
    EXPECT_EQ(read.session, payload.session);
    EXPECT_EQ(read.playerId, 77u);
    EXPECT_EQ(read.playerState, payload.playerState);
    EXPECT_EQ(read.blockNames, payload.blockNames);
    EXPECT_EQ(read.timeOfDay, 1234u);

    // An empty table still ends with its zero byte.
    payload.blockNames.clear();
    Bytes empty = encodeLoginPayload(payload);
    // The session (32), player ID (8), state length (4), three state bytes, the table's closing
    // zero (1) and the time of day (4) make 52 bytes; index 47 is that zero.
    EXPECT_EQ(empty.size(), 32u + 8 + 4 + 3 + 1 + 4);
    EXPECT_EQ(empty[32 + 8 + 4 + 3], 0);

    // A state length beyond the cap is refused before anything is allocated;
    // a cut payload fails.
    Bytes huge = bytes;
    // Bytes 40 to 43 follow the 32-byte session and the 8-byte player ID, so they hold the state
    // length.
    huge[40] = huge[41] = huge[42] = huge[43] = 0xff;
    Bytes_ hugeIn{huge};
    EXPECT_FALSE(readLoginPayload(sourceOf(hugeIn), read));
    // The cuts fall inside the session, partway through the three state bytes, and one byte before
    // the end.
    for (size_t cut : {size_t(10), size_t(45), bytes.size() - 1}) {
        Bytes_ cutIn{Bytes(bytes.begin(), bytes.begin() + cut)};
        EXPECT_FALSE(readLoginPayload(sourceOf(cutIn), read)) << cut;
    }
}

TEST(Protocol, BlockUpdatesAndChunkData) {
    const BlockUpdate updates[] = {{1, -2, 3, 4, 5}, {-2147483647 - 1, 2147483647, 0, -1, 255}};
    Bytes bytes;
    encodeBlockUpdates(bytes, updates, 2);
    // Two updates encode to 40 bytes, 20 per record; the extra byte pushed next makes 41, and
    // decoding still yields two records.
    ASSERT_EQ(bytes.size(), 40u);
    EXPECT_EQ(bytes[17], 0);
    bytes.push_back(9);  // a trailing partial record is ignored
    auto decoded = decodeBlockUpdates(bytes.data(), bytes.size());
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded[0], updates[0]);
    EXPECT_EQ(decoded[1], updates[1]);

    // A stream that inflates to one byte less, or more, is refused.
    ChunkDataPayload payload;
    // A delta of 0 gives one byte less than byteSize and a delta of 2 gives one byte more. Both
    // are refused, and the short case still reports the length it inflated.
    for (size_t delta : {size_t(0), size_t(2)}) {
        Bytes plain(ChunkDataPayload::byteSize - 1 + delta, 0);
        uLongf size = compressBound(uLong(plain.size()));
        Bytes packed(size);
        compress2(packed.data(), &size, plain.data(), uLong(plain.size()), 6);
        int result = 0;
        uint64_t length = 0;
        EXPECT_FALSE(inflateChunkData(packed.data(), size, payload, result, length));
        if (delta == 0) {
            EXPECT_EQ(length, ChunkDataPayload::byteSize - 1);
        }
    }
    int result = 0;
    uint64_t length = 0;
    const uint8_t garbage[] = {1, 2, 3};
    // Bytes that form no zlib stream fail, and the result reports a zlib code other than Z_OK.
    EXPECT_FALSE(inflateChunkData(garbage, 3, payload, result, length));
    EXPECT_NE(result, Z_OK);
}

// A sender compresses chunk after chunk through the same two buffers: each
// stream lands behind what `out` held and inflates to its own chunk, whatever
// the chunk before it left in the scratch.
TEST(Protocol, ChunkStreamsShareTheirBuffers) {
    auto first = std::make_unique<ChunkDataPayload>();
    auto second = std::make_unique<ChunkDataPayload>();
    first->x = -16;
    first->z = 4096;
    for (int i = 0; i < 4096; ++i) {
        first->ids[i] = i * 7919 - 1000000;  // hardly compressible
        first->metas[i] = uint8_t(i * 31);
    }
    second->y = 32;
    second->ids[4095] = 5;  // nearly all air: a short stream after a long one
    // out starts with two bytes that both appends must leave in place ahead of the streams.
    Bytes scratch, out{0xAB, 0xCD};
    ASSERT_TRUE(appendCompressedChunkData(*first, scratch, out));
    const size_t firstEnd = out.size();
    ASSERT_TRUE(appendCompressedChunkData(*second, scratch, out));
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_EQ(out[1], 0xCD);

    auto decoded = std::make_unique<ChunkDataPayload>();
    int result = 0;
    uint64_t length = 0;
    ASSERT_TRUE(inflateChunkData(out.data() + 2, firstEnd - 2, *decoded, result, length));
    EXPECT_EQ(serialize(*decoded), serialize(*first));
    ASSERT_TRUE(inflateChunkData(out.data() + firstEnd, out.size() - firstEnd, *decoded, result, length));
    EXPECT_EQ(serialize(*decoded), serialize(*second));
    // The second stream equals a fresh compression of the same chunk, so nothing the first chunk
    // left in scratch found its way into it.
    EXPECT_EQ(compressChunkData(*second), Bytes(out.begin() + ptrdiff_t(firstEnd), out.end()));
}

}  // namespace
