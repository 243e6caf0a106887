#pragma once
// The threads a server starts per connection (the handshake thread, then
// the player's receiving thread), counted so that the shutdown can wake them
// (by shutting their sockets down) and wait until all have ended: none may
// outlive the objects it posts to.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>

class Socket;

class ServerThreads {
public:
    static constexpr int maxHandshakes = 64;

    // Starts a thread for a socket; false (and nothing started) when the
    // server is stopping, or when it is a handshake and maxHandshakes are
    // already running.
    bool start(std::shared_ptr<Socket> socket, bool handshake, std::function<void()> body);
    // Shuts every registered socket down, refuses new threads, and waits
    // until every thread has ended.
    void stopAll();
    bool stopping() const { return stopped.load(); }
    int handshakes() const { return handshakeCount.load(); }

private:
    std::mutex mutex;
    std::condition_variable ended;
    std::unordered_set<std::shared_ptr<Socket>> sockets;
    int live = 0;
    std::atomic<int> handshakeCount{0};
    std::atomic<bool> stopped{false};
};
