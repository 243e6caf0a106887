#pragma once
// The order in which connections that are ready for their handshake get a
// handshake thread: round-robin by address, one connection of an address at
// a time. An address with many connections waiting gets one turn per
// round like an address with one, so a quiet address waits at most one
// round whatever others send, and at most one of an address's password
// checks runs or waits at a time.
//
// An address whose password checks lately (suspectFor) led to no session
// (a wrong password, an unknown name, a registration, an account already
// playing, banned or awaiting approval) waits in a second round that gets
// turns only when the first is empty: a crowd of addresses that make the
// server hash passwords for nothing then delays an honest log-in by the
// checks already running, not by a round of theirs. Not thread-safe: its
// owner locks.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>

#include "Net/Socket.h"

struct PeerAddressHash {
    size_t operator()(const PeerAddress& peer) const {
        return std::hash<uint64_t>()(peer.bits * 0x9E3779B97F4A7C15ull + peer.family);
    }
};

class HandshakeQueue {
public:
    struct Turn {
        PeerAddress peer;
        uint64_t id = 0;
        bool suspect = false;  // taken from the second round
    };

    static constexpr std::chrono::seconds suspectFor{60};
    // Addresses remembered for their checks in vain, at most; the oldest
    // are forgotten first.
    static constexpr size_t maxSuspects = 65536;

    // A connection of the address is ready; it waits behind the address's
    // earlier ones.
    void push(const PeerAddress& peer, uint64_t id, NetClock::time_point now = NetClock::now());
    // The next connection to serve, its address then running until
    // finished(); nothing when every address with a ready connection runs
    // one. The second round only when `suspectsToo`.
    std::optional<Turn> take(bool suspectsToo = true);
    // The address's running connection is done; `hashedInVain` when its
    // password check led to no session.
    void finished(const PeerAddress& peer, bool hashedInVain = false, NetClock::time_point now = NetClock::now());
    // The address goes to the second round from its next turn on (a check
    // found in vain only after its connection was done).
    void markSuspect(const PeerAddress& peer, NetClock::time_point now = NetClock::now());
    // Takes a waiting connection out (closed, or dropped for a newcomer);
    // false when it was not waiting.
    bool remove(const PeerAddress& peer, uint64_t id);
    // Connections waiting for a turn.
    size_t waiting() const { return count; }
    // Whether take() would give a turn now, and how many it would give in a row.
    bool hasTurn(bool suspectsToo = true) const { return !ring.empty() || (suspectsToo && !suspectRing.empty()); }
    size_t turns() const { return ring.size() + suspectRing.size(); }
    void clear();

private:
    struct Address {
        std::deque<uint64_t> ready;
        bool running = false;
    };
    // Under way: the address is in the ring exactly when it has a ready
    // connection and none running.
    void enterRing(const PeerAddress& peer, NetClock::time_point now);
    bool isSuspect(const PeerAddress& peer, NetClock::time_point now);
    // Forgets the addresses whose time is up, and the oldest beyond maxSuspects.
    void forgive(NetClock::time_point now);

    std::unordered_map<PeerAddress, Address, PeerAddressHash> addresses;
    std::deque<PeerAddress> ring, suspectRing;
    size_t count = 0;
    // When each suspect address is forgiven, and the same in order.
    std::unordered_map<PeerAddress, NetClock::time_point, PeerAddressHash> suspects;
    std::deque<std::pair<NetClock::time_point, PeerAddress>> forgiving;
};
