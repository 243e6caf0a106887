#pragma once
// The threads a server starts per connection (the handshake thread, then
// the player's receiving thread), counted so that the shutdown can wake them
// (by shutting their sockets down) and wait until all have ended: none may
// outlive the objects it posts to.
//
// Handshakes are admitted per address, so that connections that send
// nothing or trickle cannot keep others out: an address (an IPv4 address or
// an IPv6 /64) runs at most handshakesPerAddress handshakes at a time, its
// further connections wait their turn without a thread, and beyond
// connectionsPerAddress it is refused. All handshakes in progress or waiting
// together stay below a limit the descriptors allow, large enough for a
// crowd. A connection waiting past its deadline is closed without a turn.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "Net/Socket.h"

class ServerThreads {
public:
    static constexpr int handshakesPerAddress = 8;
    static constexpr int connectionsPerAddress = 256;
    static constexpr int defaultMaxConnections = 16384;

    // `maxConnections`: handshakes in progress or waiting, over all addresses.
    explicit ServerThreads(int maxConnections = defaultMaxConnections) : maxConnections(maxConnections) {}

    // Runs `body` for a new connection on a thread, now or once a handshake
    // of the same address ends (unless `deadline` has passed by then). False,
    // and nothing kept, when the server is stopping or a limit is reached.
    bool startHandshake(std::shared_ptr<Socket> socket, PeerAddress peer, NetClock::time_point deadline,
                        std::function<void()> body);
    // Starts a thread for a socket (a player's receiving thread); false (and
    // nothing started) when the server is stopping or no thread can be made.
    bool start(std::shared_ptr<Socket> socket, std::function<void()> body);
    // Shuts every registered socket down, refuses new threads, and waits
    // until every thread has ended.
    void stopAll();
    bool stopping() const { return stopped.load(); }
    // Handshakes in progress or waiting.
    int handshakes() const { return handshakeCount.load(); }

private:
    struct Waiting {
        std::shared_ptr<Socket> socket;
        NetClock::time_point deadline;
        std::function<void()> body;
    };
    struct PeerHash {
        size_t operator()(const PeerAddress& peer) const {
            return std::hash<uint64_t>()(peer.bits * 0x9E3779B97F4A7C15ull + peer.family);
        }
    };
    struct Address {
        int running = 0;
        std::deque<Waiting> waiting;
    };

    // Runs the handshake, then the address's waiting ones in turn.
    void runHandshakes(PeerAddress peer, Waiting first);
    // Under the lock: the next waiting handshake of the address that is
    // still due, dropping the others; false when none is left.
    bool nextHandshake(const PeerAddress& peer, Waiting& next);
    // Under the lock: forgets a connection whose handshake ended or never ran.
    void forgetHandshake(const std::shared_ptr<Socket>& socket);

    const int maxConnections;
    std::mutex mutex;
    std::condition_variable ended;
    std::unordered_set<std::shared_ptr<Socket>> sockets;
    std::unordered_map<PeerAddress, Address, PeerHash> addresses;
    int live = 0;  // threads
    std::atomic<int> handshakeCount{0};
    std::atomic<bool> stopped{false};
};
