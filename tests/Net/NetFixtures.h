#pragma once
// Connected socket pairs and frame reading for tests of the network code
// that run in the test's own process.
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Net/FrameReader.h"
#include "Net/Messenger.h"
#include "Net/Socket.h"

namespace test {

// Two connected, non-blocking stream sockets.
std::pair<std::shared_ptr<Socket>, std::shared_ptr<Socket>> socketPair();
// A TCP connection over the loopback interface (127.0.0.1, a free port):
// the accepted end, then the connecting end; both null when it fails.
std::pair<std::shared_ptr<Socket>, std::shared_ptr<Socket>> loopbackConnection();
// The next frame on the socket, or nothing within the 3-second wait.
std::optional<Protocol::Frame> nextFrame(const Socket& socket);
// Frames until one of `type` arrives (bounded by the waits); nothing if none.
std::optional<Protocol::Frame> frameOfType(const Socket& socket, Protocol::MessageType type, int maxFrames = 10000);
// Every frame that arrives until the socket has been quiet for 50 ms
// (200 ms before the first).
std::vector<Protocol::Frame> framesWaiting(const Socket& socket);
// Every frame `sender` has been given so far, read from the peer's end: waits
// (at most 10 s) until the sender has written all it holds, reading
// meanwhile so that a full socket buffer cannot stall it. However slowly the
// sender thread is scheduled, nothing already sent is missed.
std::vector<Protocol::Frame> framesSent(const Messenger& sender, const Socket& socket);

}  // namespace test
