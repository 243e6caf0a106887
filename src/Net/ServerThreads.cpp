/*
 * Starts detached connection threads and keeps what stopAll needs to wake and await them: a live
 * count, sockets with holder counts, and a stop flag, all changed under one mutex. Start failures
 * are logged once per kind until a thread of that kind starts again.
 */
#include "Net/ServerThreads.h"

#include <array>
#include <thread>

#include "Core/Format.h"
#include "Core/Log.h"

namespace {

// One flag per ServerThreadKind, indexed by its value.
std::array<std::atomic<bool>, 3> failing{};

const char* nameOf(ServerThreadKind kind) {
    switch (kind) {
    case ServerThreadKind::Handshake:
        return "handshake";
    case ServerThreadKind::Receiving:
        return "receiving";
    case ServerThreadKind::Sending:
        return "sending";
    }
    return "connection";
}

}  // namespace

void noteThreadStartFailure(ServerThreadKind kind, const std::exception& failure) {
    if (failing[size_t(kind)].exchange(true)) return;
    Log::error(formatString("Could not start a $+ thread ($+): the connections that need one are refused until "
                            "threads are free",
                            nameOf(kind), failure.what()));
}

void noteThreadStarted(ServerThreadKind kind) {
    // The relaxed load skips the read-modify-write in the usual case; the exchange lets only one
    // thread log the recovery.
    if (failing[size_t(kind)].load(std::memory_order_relaxed) && failing[size_t(kind)].exchange(false)) {
        Log::info(formatString("A $+ thread started again", nameOf(kind)));
    }
}

bool ServerThreads::start(ServerThreadKind kind, std::shared_ptr<Socket> socket, std::function<void()> body) {
    // Held until the socket is registered and liveCount raised; the new thread's cleanup takes
    // this lock, so it cannot forget the socket or lower the count first.
    std::lock_guard guard(mutex);
    if (stopped.load()) return false;
    try {
        std::thread([this, socket, body = std::move(body)]() mutable {
            body();
            // Destroys the body's captures before the count falls, so nothing they hold outlives
            // stopAll.
            body = nullptr;
            std::lock_guard guard(mutex);
            if (socket) forget(socket);
            socket.reset();
            liveCount.fetch_sub(1);
            ended.notify_all();
        }).detach();
    } catch (const std::exception& failure) {
        noteThreadStartFailure(kind, failure);
        return false;
    }
    noteThreadStarted(kind);
    if (socket) ++sockets[socket];
    liveCount.fetch_add(1);
    return true;
}

void ServerThreads::track(const std::shared_ptr<Socket>& socket) {
    std::lock_guard guard(mutex);
    ++sockets[socket];
    // A stop that came first has shut the others down already.
    if (stopped.load()) socket->shutdown();
}

void ServerThreads::release(const std::shared_ptr<Socket>& socket) {
    std::lock_guard guard(mutex);
    forget(socket);
}

void ServerThreads::forget(const std::shared_ptr<Socket>& socket) {
    auto found = sockets.find(socket);
    if (found != sockets.end() && --found->second == 0) sockets.erase(found);
}

void ServerThreads::stopAll() {
    std::unique_lock guard(mutex);
    stopped.store(true);
    for (const auto& [socket, holders] : sockets) socket->shutdown();
    // Each ending thread lowers liveCount and notifies under this mutex, so no decrement is
    // missed.
    ended.wait(guard, [this] { return liveCount.load() == 0; });
}
