#include "Net/ServerThreads.h"

#include <thread>

#include "Net/Socket.h"

bool ServerThreads::start(std::shared_ptr<Socket> socket, bool handshake, std::function<void()> body) {
    {
        std::lock_guard guard(mutex);
        if (stopped.load()) return false;
        if (handshake && handshakeCount.load() >= maxHandshakes) return false;
        if (handshake) handshakeCount.fetch_add(1);
        sockets.insert(socket);
        ++live;
    }
    std::thread([this, socket, handshake, body = std::move(body)]() mutable {
        body();
        // Whatever the body holds goes while the server still waits for it.
        body = nullptr;
        std::lock_guard guard(mutex);
        sockets.erase(socket);
        socket.reset();
        if (handshake) handshakeCount.fetch_sub(1);
        --live;
        ended.notify_all();
    }).detach();
    return true;
}

void ServerThreads::stopAll() {
    std::unique_lock guard(mutex);
    stopped.store(true);
    for (const std::shared_ptr<Socket>& socket : sockets) socket->shutdown();
    ended.wait(guard, [this] { return live == 0; });
}
