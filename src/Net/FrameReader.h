#pragma once
// Reads one frame (header and payload) from a byte source. The announced
// length is checked against the reader's cap for that frame type before
// anything is allocated.
#include <cstdint>
#include <functional>

#include "Core/Serial.h"
#include "Net/Protocol.h"
#include "Net/Socket.h"

namespace Protocol {

struct Frame {
    uint32_t type = 0;
    Bytes payload;
};

enum class FrameReadResult { Ok, Failed, TooLong };

// Fills the buffer with exactly n bytes, or fails.
using ByteSource = std::function<bool(uint8_t* buffer, uint32_t n)>;
using PayloadCap = uint32_t (*)(uint32_t type);

FrameReadResult readFrame(const ByteSource& read, PayloadCap maxPayload, Frame& frame);

// A source over a socket (each wait bounded by 3 seconds).
ByteSource socketSource(int socket);

// A source over a socket that reads ahead whatever has arrived, many frames
// per system call. Bytes it has read ahead belong to it alone: only for the
// last reader of a socket (a connection's frame loop).
ByteSource bufferedSocketSource(int socket);
// The same, where no wait lasts past the time `deadline` gives at the start
// of that wait (NetClock::time_point::max() for none): a reader whose end is
// decided on another thread asks for it each time.
using ReadDeadline = std::function<NetClock::time_point()>;
ByteSource bufferedSocketSource(int socket, ReadDeadline deadline);

}  // namespace Protocol
