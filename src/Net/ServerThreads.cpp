#include "Net/ServerThreads.h"

#include <system_error>
#include <thread>

bool ServerThreads::startHandshake(std::shared_ptr<Socket> socket, PeerAddress peer, NetClock::time_point deadline,
                                   std::function<void()> body) {
    std::lock_guard guard(mutex);
    if (stopped.load() || handshakeCount.load() >= maxConnections) return false;
    Address& address = addresses[peer];
    if (address.running + int(address.waiting.size()) >= connectionsPerAddress) return false;
    handshakeCount.fetch_add(1);
    sockets.insert(socket);
    Waiting handshake{socket, deadline, std::move(body)};
    if (address.running >= handshakesPerAddress) {
        address.waiting.push_back(std::move(handshake));
        return true;
    }
    try {
        std::thread([this, peer, handshake = std::move(handshake)]() mutable {
            runHandshakes(peer, std::move(handshake));
        }).detach();
    } catch (const std::system_error&) {
        forgetHandshake(socket);
        if (address.running == 0 && address.waiting.empty()) addresses.erase(peer);
        return false;
    }
    ++address.running;
    ++live;
    return true;
}

void ServerThreads::runHandshakes(PeerAddress peer, Waiting handshake) {
    for (;;) {
        handshake.body();
        // Whatever the body holds goes while the server still waits for it.
        handshake.body = nullptr;
        std::lock_guard guard(mutex);
        forgetHandshake(handshake.socket);
        handshake.socket.reset();
        if (!nextHandshake(peer, handshake)) {
            Address& address = addresses[peer];
            --address.running;
            if (address.running == 0 && address.waiting.empty()) addresses.erase(peer);
            --live;
            ended.notify_all();
            return;
        }
    }
}

bool ServerThreads::nextHandshake(const PeerAddress& peer, Waiting& next) {
    Address& address = addresses[peer];
    const NetClock::time_point now = NetClock::now();
    while (!address.waiting.empty()) {
        next = std::move(address.waiting.front());
        address.waiting.pop_front();
        if (!stopped.load() && now < next.deadline) return true;
        forgetHandshake(next.socket);
        next = Waiting();
    }
    return false;
}

void ServerThreads::forgetHandshake(const std::shared_ptr<Socket>& socket) {
    sockets.erase(socket);
    handshakeCount.fetch_sub(1);
}

bool ServerThreads::start(std::shared_ptr<Socket> socket, std::function<void()> body) {
    std::lock_guard guard(mutex);
    if (stopped.load()) return false;
    try {
        std::thread([this, socket, body = std::move(body)]() mutable {
            body();
            body = nullptr;
            std::lock_guard guard(mutex);
            sockets.erase(socket);
            socket.reset();
            --live;
            ended.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    sockets.insert(socket);
    ++live;
    return true;
}

void ServerThreads::stopAll() {
    std::unique_lock guard(mutex);
    stopped.store(true);
    for (const std::shared_ptr<Socket>& socket : sockets) socket->shutdown();
    ended.wait(guard, [this] { return live == 0; });
}
