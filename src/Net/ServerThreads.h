#pragma once
// The threads a server starts for its connections (the handshake threads,
// each player's receiving thread), counted so that the shutdown can wake them
// (by shutting their sockets down) and wait until all have ended: none may
// outlive the objects it posts to.
//
// A thread that cannot be started (a task limit of the service manager, a
// container's pids limit, the process limit of the server's user) refuses
// the one connection or log-in that needed it; the cause is logged once per
// kind of thread until a thread of that kind starts again.
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "Net/Socket.h"

enum class ServerThreadKind { Handshake, Receiving, Sending };

// Logs why a thread of the kind could not start, once until noteThreadStarted.
void noteThreadStartFailure(ServerThreadKind kind, const std::exception& failure);
void noteThreadStarted(ServerThreadKind kind);

class ServerThreads {
public:
    // Starts a thread; `socket`, when given, is shut down by stopAll. False
    // (and nothing started) when the server is stopping or no thread can be
    // made, which is noted for `kind`.
    bool start(ServerThreadKind kind, std::shared_ptr<Socket> socket, std::function<void()> body);
    // A socket a running thread is serving for a while (a handshake thread's
    // current connection): stopAll shuts it down too until it is released.
    void track(const std::shared_ptr<Socket>& socket);
    void release(const std::shared_ptr<Socket>& socket);
    // Shuts every registered socket down, refuses new threads, and waits
    // until every thread has ended.
    void stopAll();
    bool stopping() const { return stopped.load(); }
    // Threads started here and still running.
    int running() const { return liveCount.load(); }

private:
    // Under the mutex.
    void forget(const std::shared_ptr<Socket>& socket);

    std::mutex mutex;
    std::condition_variable ended;
    // Sockets to shut down at the stop, with how many holders each has.
    std::unordered_map<std::shared_ptr<Socket>, int> sockets;
    std::atomic<int> liveCount{0};
    std::atomic<bool> stopped{false};
};
