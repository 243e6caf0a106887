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
// then runs with what came, which refuses a request cut short).
//
// Handshake threads: at most `handshakeThreads`, started as they are needed
// and kept; they take ready connections round-robin by address, one per
// address at a time, addresses that gave wrong passwords lately last and on
// at most `suspectThreads` of them (HandshakeQueue.h).
//
// Admission: at most `maxConnections` connections in their handshake (from
// the accept until the handshake thread is done with them), and
// `perAddress` of one address. At the cap, a newcomer from an address that
// holds few takes the place of the oldest waiting connection of the
// address that holds the most; a newcomer whose own address holds the most
// is refused. Refused and dropped connections are reset.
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
        // Of them, how many may serve addresses that gave wrong passwords
        // lately: as many as password checks run at once, so theirs never
        // queue in front of a quiet address's check, and the other threads
        // are free for quiet addresses.
        int suspectThreads = 4;
        std::chrono::milliseconds greeting{3000};
        std::chrono::milliseconds whole{10000};
    };
    // Runs the handshake of a connection whose opening has been gathered, on
    // a handshake thread; true when it refused a wrong password.
    using Serve = std::function<bool(const std::shared_ptr<Socket>& socket, const Bytes& opening)>;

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

    // Connections in their handshake, and handshake threads started.
    int connections();
    int handshakeThreads();

private:
    enum class Stage { Gathering, Ready, Running };
    struct Connection {
        std::shared_ptr<Socket> socket;
        PeerAddress peer;
        NetClock::time_point accepted;
        Stage stage = Stage::Gathering;
        Bytes opening;
        size_t have = 0;
        // In its address's waiting list while Gathering or Ready.
        std::list<uint64_t>::iterator inWaiting;
    };
    struct Address {
        int held = 0;  // every stage
        std::list<uint64_t> waiting;  // Gathering and Ready, oldest first
    };
    struct BySize {
        bool operator()(const std::pair<int, PeerAddress>& a, const std::pair<int, PeerAddress>& b) const {
            if (a.first != b.first) return a.first < b.first;
            if (a.second.family != b.second.family) return a.second.family < b.second.family;
            return a.second.bits < b.second.bits;
        }
    };

    void run();
    // The rest under the mutex.
    void acceptAll();
    void admit(SocketHandle handle, const PeerAddress& peer);
    void readFrom(uint64_t id);
    void expire(NetClock::time_point now);
    // The opening is complete (or the last chance to complete it is gone):
    // answer a probe here, queue a request for a handshake thread.
    void openingDone(uint64_t id);
    void queueReady(uint64_t id, Connection& connection);
    // Refuses a request that cannot get a thread, with the reply its kind allows.
    void refuse(Connection& connection);
    // Forgets the connection and closes it (reset when `reset`).
    void drop(uint64_t id, bool reset);
    void setHeld(const PeerAddress& peer, Address& address, int held);
    void ensureThread();
    bool mayServeSuspect() const { return suspectWorkers < limits.suspectThreads; }
    void threadMain();
    std::chrono::milliseconds nextWait(NetClock::time_point now);

    const SocketHandle listener;
    ServerThreads& threads;
    const Limits limits;
    const Serve serve;
    const int poller;

    std::mutex mutex;
    std::condition_variable turnReady;
    std::unordered_map<uint64_t, Connection> table;
    std::unordered_map<PeerAddress, Address, PeerAddressHash> addresses;
    std::set<std::pair<int, PeerAddress>, BySize> bySize;
    HandshakeQueue queue;
    // Accept order: both deadlines are a fixed time after the accept.
    std::deque<std::pair<NetClock::time_point, uint64_t>> greetingDue, wholeDue;
    uint64_t nextId = 1;
    int total = 0;
    int workers = 0, idleWorkers = 0, suspectWorkers = 0;
    bool stopping = false;
    bool listening = true;
    NetClock::time_point listenAgain{};
    std::thread watcher;
};
