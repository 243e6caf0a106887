/*
 * Reads frames from byte sources that deliver exactly the bytes asked for or fail. readFrame takes
 * the fixed header and rejects a payload longer than the cap for its type before sizing the
 * payload. The buffered source keeps a 64 KiB read-ahead whose leftover bytes serve the calls
 * after it.
 */
#include "Net/FrameReader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "Net/Socket.h"

namespace Protocol {

FrameReadResult readFrame(const ByteSource& read, PayloadCap maxPayload, Frame& frame) {
    uint8_t header[frameHeaderSize];
    if (!read(header, frameHeaderSize)) return FrameReadResult::Failed;
    FrameHeader decoded = decodeFrameHeader(header);
    // The cap is checked before the resize, so a header announcing a huge length allocates
    // nothing, and the frame is left unchanged.
    if (decoded.length > maxPayload(decoded.type)) return FrameReadResult::TooLong;
    frame.type = decoded.type;
    frame.payload.resize(decoded.length);
    if (!read(frame.payload.data(), decoded.length)) return FrameReadResult::Failed;
    return FrameReadResult::Ok;
}

ByteSource socketSource(int socket) {
    return [socket](uint8_t* buffer, uint32_t n) { return readSocket(socket, reinterpret_cast<char*>(buffer), n); };
}

namespace {

class ReadAhead {
public:
    static constexpr uint32_t capacity = 64 * 1024;

    ReadAhead(int socket, ReadDeadline deadline) : socket(socket), deadline(std::move(deadline)), buffer(capacity) {}

    bool read(uint8_t* out, uint32_t n) {
        for (;;) {
            // Buffered bytes are used first. With 10 left and 100000 asked, 10 are copied and the
            // other 99990 go straight into out.
            const uint32_t taken = std::min(n, end - begin);
            if (taken > 0) std::memcpy(out, buffer.data() + begin, taken);
            begin += taken;
            out += taken;
            n -= taken;
            if (n == 0) return true;
            // A large request reads straight into its destination.
            const NetClock::time_point until = deadline ? deadline() : NetClock::time_point::max();
            if (n >= capacity) return readSocket(socket, reinterpret_cast<char*>(out), n, until);
            begin = 0;
            end = readSocketSome(socket, reinterpret_cast<char*>(buffer.data()), capacity, until);
            // A refill that yields nothing fails the whole read, even when part of out was already
            // filled.
            if (end == 0) return false;
        }
    }

private:
    const int socket;
    const ReadDeadline deadline;
    std::vector<uint8_t> buffer;
    uint32_t begin = 0, end = 0;
};

}  // namespace

ByteSource bufferedSocketSource(int socket) { return bufferedSocketSource(socket, nullptr); }

ByteSource bufferedSocketSource(int socket, ReadDeadline deadline) {
    // Shared ownership lets every copy of the returned function read through the same buffer.
    auto readAhead = std::make_shared<ReadAhead>(socket, std::move(deadline));
    return [readAhead](uint8_t* buffer, uint32_t n) { return readAhead->read(buffer, n); };
}

}  // namespace Protocol
