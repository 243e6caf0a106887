#pragma once
// The client's world while it plays on a server: a mirror that simulates
// nothing of its own. It holds the chunks the server sent, the entities the
// server announced and the local player; a reader thread reads the server's
// frames and queues them, and update() applies them on the game thread,
// asks for chunks as the chunk tree needs them, sends the player's state
// after every tick and keeps the connection alive.
//
// Anything wrong from the server ends the game through the fatal error text
// (getFatalError), which the in-game screen shows.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Core/CommandQueue.h"
#include "Core/Serial.h"
#include "Net/Protocol.h"
#include "Net/Socket.h"
#include "World/World.h"

class Messenger;
class Player;

class RemoteWorld : public World {
public:
    // What a successful log-in hands to the remote world.
    struct ConnectionData {
        std::shared_ptr<Socket> socket;
        uint64_t playerId = 0;
        std::string userName;
        Bytes playerState;
        std::vector<std::string> blockNames;
        uint32_t timeOfDay = 0;
    };

    static constexpr uint64_t keepAliveMs = 1500;

    explicit RemoteWorld(ConnectionData connection);
    // Disconnects, then waits for the reader thread, which can therefore
    // never post into a freed queue.
    ~RemoteWorld() override;

    std::shared_ptr<Player> getOurPlayer() const { return ourPlayer; }
    // Logs the text and keeps it as the world's fatal error.
    void reportFatalError(const std::string& text);
    // Applies one message of the server (game thread).
    void onMessage(uint32_t type, const uint8_t* payload, uint32_t length);

    // Longest wait for the server to end the connection after our log-out.
    static constexpr std::chrono::milliseconds logoutWait{3000};

    // World. `close` sends the log-out; the world then counts as busy until
    // the server has ended the connection, so the log-out is written before
    // the screen lets the world go. A server that does not end it within
    // logoutWait (stopped, cut off, or trickling bytes) is cut off from our
    // side: leaving never waits longer, whatever the server does.
    void close() override;
    void update() override;
    void sendMessageToEntity(uint64_t id, const uint8_t* data, uint64_t length) override;
    // The server keeps every chunk: an idle one is asked for again when
    // wanted.
    bool mayFreeChunk(Chunk&) override { return true; }
    bool isLocal() override { return false; }
    void beginChunkLoad(std::shared_ptr<Chunk> chunk) override;
    void onPlayerUpdateBegins(Player& player) override;
    void onPlayerUpdateOver(Player& player) override;
    void sendCreateEntityMessageToClients(std::shared_ptr<Entity>) override {}
    void sendDeleteEntityMessageToClients(uint64_t) override {}
    void onPlayerMessage(Player& player, const uint8_t* data, uint64_t length) override;

    // Chat typed by the user: "/" commands and lines for everyone.
    void sendChat(const std::string& text);

private:
    void readerMain();
    void applyBlockUpdates(const uint8_t* payload, uint32_t length);
    void applyChunkData(const uint8_t* payload, uint32_t length);
    void applyCreateEntity(const uint8_t* payload, uint32_t length);

    std::shared_ptr<Socket> socket;
    std::shared_ptr<Messenger> messenger;
    std::shared_ptr<Player> ourPlayer;
    CommandQueue<RemoteWorld> queue;
    uint64_t lastKeepAlive = 0;
    // Open, log-out sent (one busy count held for it), or the reader ended.
    enum ConnectionState : int { Open, LoggingOut, Ended };
    std::atomic<int> connectionState{Open};
    // When the reader gives up on the server's end; none before the log-out.
    std::atomic<NetClock::time_point> logoutDeadline{NetClock::time_point::max()};
    std::thread reader;
};
