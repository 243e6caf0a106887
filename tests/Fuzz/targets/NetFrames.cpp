// Frames as a peer sends them, read against each direction's caps: a frame
// is taken only when its length is within the cap for its type, and a taken
// frame holds exactly the bytes its header announced.
#include "Fuzz/ByteFeed.h"
#include "Fuzz/FuzzTarget.h"
#include "Net/FrameReader.h"

namespace {

// Reads the same input once for each direction's cap. Each pass reads at most 64 frames and ends
// at the first frame that is not Ok. A TooLong result must be backed by the raw header bytes. A
// taken frame must match both its cap and the header decoded directly from the input.
void run(const uint8_t* data, size_t size) {
    for (Protocol::PayloadCap cap : {Protocol::maxPayloadFromClient, Protocol::maxPayloadFromServer}) {
        // A new feed for each cap makes both passes start at the first byte instead of where the
        // other pass stopped.
        fuzz::ByteFeed feed(data, size);
        const Protocol::ByteSource read = feed.source();
        for (int frames = 0; frames < 64; ++frames) {
            Protocol::Frame frame;
            // The offset of this frame's header, so its header can be decoded straight from data
            // rather than trusted from the reader.
            const size_t before = feed.used();
            const Protocol::FrameReadResult result = Protocol::readFrame(read, cap, frame);
            if (result == Protocol::FrameReadResult::TooLong) {
                // A frame can only be judged too long once its whole header has been read, so the
                // header must lie inside the input.
                fuzz::check(before + Protocol::frameHeaderSize <= size, "a frame refused before its header");
                const Protocol::FrameHeader header = Protocol::decodeFrameHeader(data + before);
                fuzz::check(header.length > cap(header.type), "a frame within its cap refused as too long");
                break;
            }
            if (result != Protocol::FrameReadResult::Ok) break;
            fuzz::check(frame.payload.size() <= cap(frame.type), "a frame beyond its cap was taken");
            // The reader must consume exactly the header plus the payload: for a 12-byte payload,
            // frameHeaderSize + 12 bytes.
            fuzz::check(feed.used() - before == Protocol::frameHeaderSize + frame.payload.size(),
                        "a frame's bytes do not match its length");
            const Protocol::FrameHeader header = Protocol::decodeFrameHeader(data + before);
            fuzz::check(header.type == frame.type && header.length == frame.payload.size(),
                        "a frame differs from its header");
        }
    }
}

// Writes the header, with the payload's size as its length, and then the payload.
Bytes frame(uint32_t type, const Bytes& payload) {
    Bytes out(Protocol::frameHeaderSize);
    Protocol::encodeFrameHeader(out.data(), {type, uint32_t(payload.size())});
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::vector<Bytes> seeds() {
    // Four frames back to back (types 5, 0, 1, 9), including one with an empty payload.
    Bytes several = frame(5, Bytes(12, 7));
    for (const Bytes& next : {frame(0, {}), frame(1, serialize(int32_t(16), int32_t(-32), int32_t(48))),
                              frame(9, {255, 255, 255, 'h', 'i'})}) {
        several.insert(several.end(), next.begin(), next.end());
    }
    // A header alone that announces the largest 32-bit length, with no payload bytes after it.
    Bytes huge(Protocol::frameHeaderSize);
    Protocol::encodeFrameHeader(huge.data(), {2, 0xffffffff});
    Bytes cut = frame(6, Bytes(40, 1));
    // The header still announces 40 bytes, but only 37 follow.
    cut.resize(cut.size() - 3);
    return {several, huge, cut, frame(2, Bytes(100, 0))};
}

}  // namespace

KB_FUZZ_TARGET(run, seeds)
