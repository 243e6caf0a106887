#include "Net/FrameReader.h"

#include "Net/Socket.h"

namespace Protocol {

FrameReadResult readFrame(const ByteSource& read, PayloadCap maxPayload, Frame& frame) {
    uint8_t header[frameHeaderSize];
    if (!read(header, frameHeaderSize)) return FrameReadResult::Failed;
    FrameHeader decoded = decodeFrameHeader(header);
    if (decoded.length > maxPayload(decoded.type)) return FrameReadResult::TooLong;
    frame.type = decoded.type;
    frame.payload.resize(decoded.length);
    if (!read(frame.payload.data(), decoded.length)) return FrameReadResult::Failed;
    return FrameReadResult::Ok;
}

ByteSource socketSource(int socket) {
    return [socket](uint8_t* buffer, uint32_t n) { return readSocket(socket, reinterpret_cast<char*>(buffer), n); };
}

}  // namespace Protocol
