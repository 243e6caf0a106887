#pragma once
// The dedicated server's world: a LocalWorld that keeps the logged-in players
// by user name and mirrors what clients must see onto their connections:
// the cell changes of each tick in one BlockUpdates frame, entity creations,
// deletions and messages, chat, and every player's state.
//
// What every player receives is encoded once: such frames gather in one run
// of bytes that each connection queues without a copy. The run is handed
// out before anything sent to a single player, and at the end of a pass
// (releaseSends), so every connection still gets its frames in the order
// they were sent.
//
// It trusts no client: a connection's entity messages reach only its own
// player; chunk requests are answered within the reach of any honest
// client's view (whatever the server's own view distance), nearest to the
// player first, at most chunksPerTick a tick (more in a tick that came late,
// for the ticks it missed) and only while fewer than
// maxChunksInFlight of the connection's chunks are loading or waiting to be
// sent (the rest wait as coordinates: however far service or the peer falls
// behind, a connection pins a bounded number of chunks), and refused with a
// ProtocolError beyond it. A request whose chunk's files cannot be read
// (its load stalled) leaves the connection's chunks in flight and waits as
// coordinates too, asked again after the world's retry delay (with the room
// the other requests leave) until its chunk loads. State messages with
// absurd numbers are dropped and moves faster than a player can go are
// corrected.
//
// Everything runs on the server's world thread.
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/vec3.hpp>

#include "Core/Settings.h"
#include "Net/Protocol.h"
#include "World/LocalWorld.h"

class Messenger;
class Player;
class UserDB;

class ServerWorld : public LocalWorld {
public:
    static constexpr size_t chunksPerTick = 32;
    static constexpr size_t maxChunksInFlight = 256;
    // New chunks a tick, for requests and holds together (a local world of
    // one player makes 128). Players apart from each other want new chunks
    // only: 32 flying players want over 20,000 a second, and at 128 a tick
    // the world thread's allowance, not the cores, set the pace. The chunks
    // loading at once stay bounded (LocalWorld::maxChunkLoadsInFlight).
    static constexpr size_t newChunksPerTick = 512;
    // The server's tick; a tick later than that serves the chunks of the
    // ticks it missed, up to maxTicksPerPass ticks' worth.
    static constexpr std::chrono::milliseconds tickLength{16};
    static constexpr size_t maxTicksPerPass = 8;
    // The farthest chunk (in chunks from the player's) an honest client asks
    // for: its largest view distance, plus the chunk its box may lag behind
    // the player; vertically a view reaches 8 chunks at most.
    static constexpr int requestReach = Settings::maxViewDistance + 1;
    static constexpr int requestReachZ = 8 + 1;
    // Requests one connection may have waiting: every chunk within reach,
    // which no honest client exceeds.
    static constexpr size_t maxPendingChunks =
        size_t(2 * requestReach + 1) * (2 * requestReach + 1) * (2 * requestReachZ + 1);
    // The fastest a player moves in blocks per tick (a fall tends to 1), with
    // room for rounding; a late tick adds the ticks it missed (as for chunk
    // service, up to maxTicksPerPass); moves may save up to maxMoveAllowance
    // for the jitter of the network.
    static constexpr double movePerTick = 1.5;
    static constexpr double maxMoveAllowance = 12.0;
    // Velocities and view angles beyond these are no client's honest numbers.
    static constexpr float maxVelocity = 16.0f;
    static constexpr float maxAngle = 1.0e4f;

    // A chunk request waiting to be served: ordered nearest to the player
    // first (squared distance in chunks), then first asked first.
    struct PendingChunk {
        uint64_t distance;
        uint64_t order;
        glm::ivec3 origin;

        bool operator>(const PendingChunk& other) const {
            return distance != other.distance ? distance > other.distance : order > other.order;
        }
    };

    // A request whose chunk's load stalled, and since when.
    struct StalledChunk {
        PendingChunk request;
        std::chrono::steady_clock::time_point since;
    };

    // What the callbacks of a connection's chunks reach, also once the
    // connection is gone.
    struct ChunksInFlight {
        // Chunks taken from pendingChunks whose loading has neither ended nor
        // stalled (their callbacks decrement it, on whatever thread ends the
        // loading).
        std::atomic<size_t> loading{0};
        // The requests whose chunks stalled, oldest first. World's thread.
        std::deque<StalledChunk> stalled;
    };

    struct Connection {
        std::shared_ptr<Player> player;
        std::shared_ptr<Messenger> messenger;
        // A min-heap (std::greater), distances from the chunk pendingFrom.
        std::vector<PendingChunk> pendingChunks;
        std::shared_ptr<ChunksInFlight> chunksInFlight = std::make_shared<ChunksInFlight>();
        glm::ivec3 pendingFrom{0};
        uint64_t requestCount = 0;
        // The position the client last reported and we took: its requests
        // are made from there, also after we moved the player (a teleport)
        // until the client has taken the new position.
        std::optional<glm::dvec3> reportedPosition;
        double moveAllowance = maxMoveAllowance;
    };

    ServerWorld(const std::string& directory, UserDB& users);
    ~ServerWorld() override;

    // The player of an account as its file holds it (anew when it has none,
    // or a damaged one), not yet in the world. Null when the name is already
    // playing, or its player file cannot be read now (logged; the player
    // must not start anew over it).
    std::shared_ptr<Player> loadPlayer(const std::string& name, uint64_t permissions);
    // Puts a loaded player into the world and tells everyone it joined.
    void joinPlayer(const std::shared_ptr<Player>& player);
    // Both; null as loadPlayer.
    std::shared_ptr<Player> addPlayer(const std::string& name, uint64_t permissions);
    // The connection of a player once its log-in payload is under way.
    void attachMessenger(const std::string& name, std::shared_ptr<Messenger> messenger);
    // Removes the player if `messenger` is still its connection (a late
    // removal of an earlier connection of the same name changes nothing) and
    // disconnects it.
    void removePlayer(const std::string& name, const std::shared_ptr<Messenger>& messenger);
    void removePlayer(const std::string& name);
    // Disconnects every player (shutdown), keeping their last states staged.
    void disconnectAll();
    void sendChatToAllPlayers(const std::string& text, glm::vec3 color);
    // Around a pass of the world thread (queued jobs, a tick): what it sends
    // to each player is written out together at the end.
    void holdSends();
    void releaseSends();
    // Hands the frames gathered for every player to their connections; call
    // before sending anything to one player alone.
    void flushBroadcast();
    // One frame received from a player's connection.
    void onFrame(const std::string& name, const std::shared_ptr<Messenger>& messenger, uint32_t type,
                 const Bytes& payload);

    const std::unordered_map<std::string, Connection>& getPlayers() const { return players; }
    static std::string playerFileName(const std::string& name);

    // World.
    void onBlockGridUpdated(int x, int y, int z, int id, uint8_t meta) override;
    void update() override;
    void sendMessageToEntity(uint64_t id, const uint8_t* data, uint64_t length) override;
    void onPlayerUpdateOver(Player& player) override;
    void sendCreateEntityMessageToClients(std::shared_ptr<Entity> entity) override;
    void sendDeleteEntityMessageToClients(uint64_t id) override;
    void onPlayerMessage(Player& player, const uint8_t* data, uint64_t length) override;
    void onCommand(Player& player, const std::vector<std::string>& words) override;
    // Players' held stacks go back into their inventories before the final save.
    void close() override;

protected:
    void tellPlayersAboutSaving(const std::string& text, bool problem) override;
    void stagePlayerStates() override;

private:
    Connection* connectionOf(const std::string& name, const std::shared_ptr<Messenger>& messenger);
    Connection* connectionOf(const Player& player);
    void onChunkRequest(Connection& connection, const Bytes& payload);
    bool isInReach(const Connection& connection, const glm::ivec3& origin) const;
    void serveChunkRequests(Connection& connection);
    // Gets the chunk made or loaded and sends it once it is loaded; if its
    // load stalls, the request waits among the connection's stalled ones.
    void serveChunk(Connection& connection, const PendingChunk& request);
    void onStateMessage(Connection& connection, const uint8_t* data, uint64_t length);
    void correctPosition(Player& player);
    void approve(Player& player, const std::vector<std::string>& words);
    // Appends a frame for every connected player to the broadcast run.
    void broadcastFrame(Protocol::MessageType type, const uint8_t* head, size_t headLength,
                        const uint8_t* body = nullptr, size_t bodyLength = 0);

    UserDB& users;
    // Benchmarks slow the world thread on purpose (KETTLEBRIM_TICK_DELAY_MS):
    // each tick first waits this long, so chunk service falls behind.
    std::chrono::milliseconds tickDelay{0};
    std::optional<std::chrono::steady_clock::time_point> lastUpdate;
    std::unordered_map<std::string, Connection> players;
    std::vector<Protocol::BlockUpdate> blockUpdates;
    Bytes broadcast;  // frames for every player, not yet handed out
};
