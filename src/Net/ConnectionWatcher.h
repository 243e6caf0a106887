#pragma once
// New connections until their handshake can run: one thread accepts them and
// watches all of them at once (epoll), gathering each one's opening (the
// greeting and the request after it, see HandshakeRequest.h). A connection
// gets a handshake thread only once its whole opening is there, so one that
// sends nothing or trickles costs a descriptor, never a thread, and never
// delays one that speaks. An information probe is answered right here.
//
// Deadlines: the greeting within `greeting` of the accept (else the
// connection is closed), the whole opening within `whole` (the handshake
// then runs with what came, which refuses a request cut short). A request
// still without a thread at its `whole` deadline (or a moment after it
// came, when it came at the deadline) is answered "busy" and closed: a
// client is never left to find a closed connection instead of a reason.
//
// Handshake threads: at most `handshakeThreads`, started as they are needed
// and ended after `idleThread` without work; they take ready connections
// round-robin by source (an IPv4 address or an IPv6 /48, see sourceOf), one
// per source at a time, sources whose password checks lately led to no
// session in a second round with a bounded share of the turns, on at most
// `suspectThreads` of them, where a source whose request was given up
// keeps its place for its next one (HandshakeQueue.h).
//
// Admission: at most `maxConnections` connections in their handshake (from
// the accept until the handshake thread is done with them), and
// `perAddress` of one address (an IPv4 address or an IPv6 /64). At the cap,
// a newcomer takes the place of a connection of the source that holds the
// most (ties: the one whose candidate is oldest), whatever that
// connection's state: within the source, the oldest connection of its
// address that holds the most, so the /64s of a network share its room
// fairly. A connection whose request is in is answered "busy" first. The
// newcomer is refused only when its own source holds more than any other
// (or when the sources holding as many as its own have nothing but
// connections in a handshake thread). So a source holding fewer
// connections than another is never sent away, however slowly its
// request comes. Refused connections are reset, after the reply their
// greeting asks for when it is already there.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Core/Serial.h"
#include "Net/HandshakeQueue.h"
#include "Net/Socket.h"

class ServerThreads;

class ConnectionWatcher {
public:
    struct Limits {
        int maxConnections = 16384;
        int perAddress = 256;
        // Handshake threads wait on no peer (their requests are in), only on
        // the password hash, of which four run at once, and the user files.
        int handshakeThreads = 8;
        // Of them, how many may serve addresses whose password checks led to
        // no session lately: as many as password checks run at once, so
        // theirs never queue in front of a quiet address's check, and the
        // other threads are free for quiet addresses.
        int suspectThreads = 4;
        std::chrono::milliseconds greeting{3000};
        std::chrono::milliseconds whole{10000};
        // A handshake thread this long without work ends: threads started
        // for a flood go back to the players once it is over.
        std::chrono::milliseconds idleThread{10000};
    };
    // Runs the handshake of a connection whose opening has been gathered, on
    // a handshake thread; true when it cost a password check and began no
    // session (a wrong password, a registration, a refused account...).
    using Serve =
        std::function<bool(const std::shared_ptr<Socket>& socket, const Bytes& opening, const PeerAddress& peer)>;

    // Starts watching the listener (non-blocking) at once.
    ConnectionWatcher(SocketHandle listener, ServerThreads& threads, Limits limits, Serve serve);
    // Stops, if stop() has not; the handshake threads must have ended
    // (ServerThreads::stopAll), as they use this object.
    ~ConnectionWatcher();
    ConnectionWatcher(const ConnectionWatcher&) = delete;
    ConnectionWatcher& operator=(const ConnectionWatcher&) = delete;

    // Accepts no more, closes every connection not yet in a handshake and
    // lets idle handshake threads end.
    void stop();

    // Connections in their handshake, and handshake threads running.
    int connections();
    int handshakeThreads();

    // A handshake of the address that was found later (on the world thread)
    // to have cost a password check for nothing; any thread.
    void hashedInVain(const PeerAddress& peer);

private:
    enum class Stage { Gathering, Ready, Running };
    struct Connection {
        std::shared_ptr<Socket> socket;
        PeerAddress peer;
        NetClock::time_point accepted;
        Stage stage = Stage::Gathering;
        Bytes opening;
        size_t have = 0;
        // In its address's evictable list unless Running.
        std::list<uint64_t>::iterator inEvictable;
    };
    // What a newcomer at the cap would take from an address or a source: the
    // most held first, then the oldest connection it could give up (none:
    // last among its equals).
    struct EvictionKey {
        int held = 0;
        uint64_t oldest = 0;
        PeerAddress peer;
    };
    struct EvictionOrder {
        bool operator()(const EvictionKey& a, const EvictionKey& b) const {
            if (a.held != b.held) return a.held > b.held;
            if (a.oldest != b.oldest) return a.oldest < b.oldest;
            if (a.peer.family != b.peer.family) return a.peer.family < b.peer.family;
            return a.peer.bits < b.peer.bits;
        }
    };
    using EvictionSet = std::set<EvictionKey, EvictionOrder>;
    // An IPv4 address or IPv6 /64.
    struct Address {
        int held = 0;  // every stage
        // Those not in a handshake thread, oldest first (ids grow with age).
        std::list<uint64_t> evictable;
    };
    // An IPv4 address or IPv6 /48.
    struct Source {
        int held = 0;
        // Its addresses; the first is where a newcomer takes from.
        EvictionSet addresses;
    };

    void run();
    // The rest under the mutex.
    void acceptAll();
    void admit(SocketHandle handle, const PeerAddress& peer);
    // The connection a newcomer from `peer` takes the place of at the cap;
    // 0 when it is refused.
    uint64_t evictionFor(const PeerAddress& peer) const;
    // Gives a connection up for a newcomer: "busy" when its greeting asks
    // for an answer, then reset.
    void evict(uint64_t id);
    void readFrom(uint64_t id);
    void expire(NetClock::time_point now);
    // Answers "busy" (as refuse) and closes a request that got no thread in time.
    void giveUp(uint64_t id);
    // The opening is complete (or the last chance to complete it is gone):
    // answer a probe here, queue a request for a handshake thread.
    void openingDone(uint64_t id);
    void queueReady(uint64_t id, Connection& connection);
    // Forgets the connection and closes it (reset when `reset`).
    void drop(uint64_t id, bool reset);
    // Every change of an address's held count or evictable list goes
    // through here, which keeps its place and its source's in the eviction
    // orders, and forgets an address or source that holds nothing.
    template <typename Change>
    void update(const PeerAddress& peer, Change change);
    static EvictionKey keyOf(const PeerAddress& peer, const Address& address);
    static EvictionKey keyOf(const PeerAddress& source, const Source& entry);
    void ensureThread();
    bool mayServeSuspect() const { return suspectWorkers < limits.suspectThreads; }
    // A handshake thread: serves turns while there are some it may take,
    // then waits as the most recently idle, ending after `idleThread`.
    void threadMain();
    void serveTurn(std::unique_lock<std::mutex>& lock);
    // Calls the most recently idle thread: the others stay idle and end.
    void wakeIdle();
    std::chrono::milliseconds nextWait(NetClock::time_point now);

    const SocketHandle listener;
    ServerThreads& threads;
    const Limits limits;
    const Serve serve;
    const int poller;

    std::mutex mutex;
    struct IdleThread {
        std::condition_variable wake;
        bool called = false;
    };
    // Idle handshake threads, the most recently idle last.
    std::vector<IdleThread*> idle;
    std::unordered_map<uint64_t, Connection> table;
    std::unordered_map<PeerAddress, Address, PeerAddressHash> addresses;
    std::unordered_map<PeerAddress, Source, PeerAddressHash> sources;
    // The sources.
    EvictionSet evictionOrder;
    HandshakeQueue queue;
    // Accept order: both deadlines are a fixed time after the accept.
    std::deque<std::pair<NetClock::time_point, uint64_t>> greetingDue, wholeDue;
    // When each ready connection is given up unless a thread took it.
    std::set<std::pair<NetClock::time_point, uint64_t>> turnDue;
    uint64_t nextId = 1;
    int total = 0;
    int workers = 0, suspectWorkers = 0;
    bool stopping = false;
    bool listening = true;
    NetClock::time_point listenAgain{};
    std::thread watcher;
};
