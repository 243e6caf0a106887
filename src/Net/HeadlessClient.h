#pragma once
// A client without a world or window: it logs in, keeps the connection alive,
// takes back its position when the server corrects it, and records what the
// server sends. Scripted players for benchmarks and tests drive a server
// with it; anything a real client sends can be sent through it.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Net/ClientConnection.h"
#include "Net/Protocol.h"
#include "World/Player.h"

class Messenger;
class Socket;

class HeadlessClient {
public:
    struct Received {
        uint64_t frames = 0;
        uint64_t bytes = 0;
        std::vector<Protocol::BlockUpdate> blockUpdates;
        std::vector<uint64_t> createdEntities;
        std::vector<uint64_t> deletedEntities;
        std::vector<std::string> chat;
        std::vector<std::string> protocolErrors;
        std::vector<Protocol::ChunkDataPayload> chunks;
        std::optional<PlayerStateMessage> ownState;  // the server's latest state of our player
        // Every state by which the server put our player somewhere (a
        // teleport, a correction), in order: until our answer reaches it,
        // the server goes on sending such states with the player already
        // moved on, so the one a teleport sent need not be the latest.
        std::vector<PlayerStateMessage> resyncs;
        // Our player's other messages (slots, windows, chat lines), whole.
        std::vector<Bytes> ownMessages;
        // Messages to other entities: the entity and the message's first u32.
        std::vector<std::pair<uint64_t, uint32_t>> otherEntityMessages;
        // The latest state of each other player still in the world.
        std::map<uint64_t, PlayerStateMessage> otherStates;
        uint64_t ownStates = 0;
        bool disconnected = false;
    };

    // Logs in; `result` tells why when the client is not connected.
    HeadlessClient(const std::string& host, uint16_t port, const Authenticator& authenticator, LoginResult& result);
    ~HeadlessClient();

    bool connected() const { return messenger != nullptr; }
    uint64_t playerId() const { return id; }
    const Bytes& loginState() const { return state; }
    const std::vector<std::string>& blockNames() const { return names; }
    Messenger& sender() { return *messenger; }

    // A player message to our own player (or to another id).
    void sendPlayerMessage(const Bytes& message) { sendEntityMessage(id, message); }
    void sendEntityMessage(uint64_t entity, const Bytes& message);
    void sendChat(const std::string& text);
    // A state message with our last known position and these flags and angles.
    void sendState(uint32_t controlFlags, float yaw, float pitch);
    void sendState(const PlayerStateMessage& state);
    void logout();

    // Waits until `condition` holds for what was received, at most `seconds`.
    bool waitFor(const std::function<bool(const Received&)>& condition, double seconds);
    // A copy of what was received so far.
    Received snapshot();
    // Parts of it without copying the rest.
    std::optional<PlayerStateMessage> ownState();
    uint64_t bytesReceived();
    // Forgets what was received (the counters and lists), keeping the states.
    void clear();
    // The same, returning what it forgot: nothing that arrives meanwhile is
    // lost between a snapshot and a clear.
    Received take();
    // Sees every frame first, on the reading thread (with the client's lock
    // held: it must not call back into the client). A frame it answers true
    // for is taken care of and not recorded: a long benchmark keeps no
    // chunks.
    using FrameObserver = std::function<bool(uint32_t type, const Bytes& payload)>;
    void setFrameObserver(FrameObserver observer);

private:
    void readerMain();
    void onFrame(uint32_t type, const Bytes& payload);

    std::shared_ptr<Socket> socket;
    std::shared_ptr<Messenger> messenger;
    uint64_t id = 0;
    Bytes state;
    std::vector<std::string> names;
    std::mutex mutex;
    std::condition_variable changed;   // something was received
    std::condition_variable stopWake;  // the keep-alive thread's sleep
    Received received;
    FrameObserver observer;  // guarded by mutex
    std::atomic<bool> stopping{false};
    std::thread reader;
    std::thread keepAlive;
};

// The 64-byte player state message.
Bytes encodeStateMessage(const PlayerStateMessage& state);
