/*
 * Builds connected socket pairs for tests and reads protocol frames from the peer's end. A pair is
 * either a non-blocking Unix-domain pair or a TCP connection made through a listener on the
 * loopback. nextFrame reads one frame through a source made for that call. frameOfType,
 * framesWaiting and framesSent all build on it and differ only in when they stop: at a matching
 * type, once poll finds the socket quiet, or once the Messenger's chunk count and backlog are both
 * empty.
 */
#include "NetFixtures.h"

#include <poll.h>
#include <sys/socket.h>

#include <chrono>

namespace test {

std::pair<std::shared_ptr<Socket>, std::shared_ptr<Socket>> socketPair() {
    int fds[2] = {-1, -1};
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds);
    return {std::make_shared<Socket>(fds[0]), std::make_shared<Socket>(fds[1])};
}

std::pair<std::shared_ptr<Socket>, std::shared_ptr<Socket>> loopbackConnection() {
    std::string error;
    // Port 0 lets the system pick a free port, which boundPort reads back so the connect can reach
    // it.
    const SocketHandle listener = openListener(0, 4, error);
    if (listener == invalidSocket) return {};
    Socket listening(listener);
    const SocketHandle connecting = connectToHost("127.0.0.1", boundPort(listener));
    if (connecting == invalidSocket) return {};
    auto client = std::make_shared<Socket>(connecting);
    // The connection is made; the accept only has to pick it up.
    for (int attempt = 0; attempt < 3000; ++attempt) {
        const SocketHandle accepted = acceptConnection(listener);
        // The accepted end comes first, then the connecting end; every failure path returns an
        // empty pair, both null.
        if (accepted != invalidSocket) return {std::make_shared<Socket>(accepted), client};
        pollfd entry{listener, POLLIN, 0};
        ::poll(&entry, 1, 1);
    }
    return {};
}

std::optional<Protocol::Frame> nextFrame(const Socket& socket) {
    Protocol::Frame frame;
    if (Protocol::readFrame(Protocol::socketSource(socket.handle()), Protocol::maxPayloadFromServer, frame) !=
        Protocol::FrameReadResult::Ok) {
        return std::nullopt;
    }
    return frame;
}

std::optional<Protocol::Frame> frameOfType(const Socket& socket, Protocol::MessageType type, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        std::optional<Protocol::Frame> frame = nextFrame(socket);
        if (!frame) return std::nullopt;
        // Frames of other types are read and dropped; a failed read, or maxFrames frames without a
        // match, ends the search with nothing.
        if (frame->type == uint32_t(type)) return frame;
    }
    return std::nullopt;
}

std::vector<Protocol::Frame> framesWaiting(const Socket& socket) {
    std::vector<Protocol::Frame> frames;
    for (;;) {
        pollfd entry{socket.handle(), POLLIN, 0};
        // A timeout or poll error ends the collection: 200 ms are allowed before the first frame,
        // 50 ms between later ones.
        if (::poll(&entry, 1, frames.empty() ? 200 : 50) <= 0) return frames;
        std::optional<Protocol::Frame> frame = nextFrame(socket);
        if (!frame) return frames;
        frames.push_back(std::move(*frame));
    }
}

std::vector<Protocol::Frame> framesSent(const Messenger& sender, const Socket& socket) {
    std::vector<Protocol::Frame> frames;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        // Bytes leave the backlog only once written, so after it is seen
        // empty everything sent is readable here. A queued chunk joins the
        // backlog when compressed, before it leaves the chunk count: the
        // count is read first.
        const bool written = (sender.chunksQueued() == 0 && sender.backlogBytes() == 0) || !sender.isConnected();
        pollfd entry{socket.handle(), POLLIN, 0};
        // While bytes remain unwritten the poll is short so the sender's state is checked often;
        // once everything is written, a 50 ms quiet spell ends the read.
        if (::poll(&entry, 1, written ? 50 : 10) > 0) {
            std::optional<Protocol::Frame> frame = nextFrame(socket);
            if (!frame) return frames;
            frames.push_back(std::move(*frame));
        } else if (written || std::chrono::steady_clock::now() > deadline) {
            return frames;
        }
    }
}

}  // namespace test
