/*
 * Runs the server's world on the world thread: one Connection per logged-in name holds the player,
 * its messenger, its chunk requests and its movement allowance. Received frames become chunk
 * service, player messages and commands. Frames for everyone gather in the broadcast buffer and
 * leave through flushBroadcast; every frame sent to one player is preceded by a flush, so each
 * client sees frames in the order the world made them. Each update serves chunk requests nearest
 * first within per-tick allowances, ticks the LocalWorld, then appends block updates to the
 * broadcast.
 */
#include "Net/ServerWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "Core/Format.h"
#include "Core/Log.h"
#include "Core/LogText.h"
#include "Core/Settings.h"
#include "Net/Messenger.h"
#include "Net/UserDB.h"
#include "World/Chunk.h"
#include "World/ChunkTree.h"
#include "World/Player.h"
#include "World/WorldRange.h"

namespace {

constexpr uint32_t chatType = uint32_t(Player::MessageType::Chat);
constexpr uint32_t stateType = uint32_t(Player::MessageType::State);

// Zero when fewer than 4 bytes are given.
uint32_t messageType(const uint8_t* data, uint64_t length) {
    uint32_t type = 0;
    if (length >= 4) deserialize(data, 4, type);
    return type;
}

// The player messages only the player's own client may see: slot updates
// and controller traffic.
bool isOwnPlayerMessage(const uint8_t* data, uint64_t length) {
    switch (Player::MessageType(messageType(data, length))) {
    case Player::MessageType::SlotUpdate:
    case Player::MessageType::OpenController:
    case Player::MessageType::CloseController:
    case Player::MessageType::ControllerCall:
    case Player::MessageType::ControllerReturn:
        // The type is only read from at least 4 bytes.
        return length >= 4;
    default:
        return false;
    }
}

bool isSane(const PlayerStateMessage& message) {
    for (int axis = 0; axis < 3; ++axis) {
        // Written as a negated comparison so that NaN, for which every comparison is false, is
        // rejected as well.
        if (!(std::abs(message.velocity[axis]) <= ServerWorld::maxVelocity)) return false;
        if (!(std::abs(message.position[axis]) < double(INT32_MAX))) return false;
    }
    return std::abs(message.yaw) <= ServerWorld::maxAngle && std::abs(message.pitch) <= ServerWorld::maxAngle;
}

// Chunk coordinates of a position (clamped to the 32-bit cells).
glm::ivec3 chunkOf(const glm::dvec3& position) {
    glm::ivec3 chunk;
    for (int axis = 0; axis < 3; ++axis) {
        // Floors rather than truncating, so -0.5 falls in chunk -1, not 0.
        const double floored = std::floor(position[axis] / 16.0);
        chunk[axis] = int(std::clamp(floored, double(INT32_MIN / 16), double(INT32_MAX / 16)));
    }
    return chunk;
}

// Squared distance in chunks between a chunk's origin and a chunk.
uint64_t chunkDistance(const glm::ivec3& origin, const glm::ivec3& chunk) {
    // Origins are multiples of 16, so the division is exact even for negative values: origin (32,
    // 0, -16) against chunk (0, 0, 0) gives d = (2, 0, -1) and a result of 5.
    const glm::ivec3 d = origin / 16 - chunk;
    return uint64_t(int64_t(d.x) * d.x + int64_t(d.y) * d.y + int64_t(d.z) * d.z);
}

}  // namespace

ServerWorld::ServerWorld(const std::string& directory, UserDB& userDB) : LocalWorld(directory), users(userDB) {
    if (const char* text = std::getenv("KETTLEBRIM_TICK_DELAY_MS")) {
        // Non-numeric text reads as 0 through atoi, which means no delay; the clamp keeps a delay
        // within 0 to 1000 ms.
        tickDelay = std::chrono::milliseconds(std::clamp(std::atoi(text), 0, 1000));
    }
    chunkTree->chunksPerPass = newChunksPerTick;
}

ServerWorld::~ServerWorld() { disconnectAll(); }

std::string ServerWorld::playerFileName(const std::string& name) { return formatString("players/$+.dat", name); }

std::shared_ptr<Player> ServerWorld::loadPlayer(const std::string& name, uint64_t permissions) {
    // Null for a name already in the game, so one account has at most one player.
    if (players.count(name) != 0) return nullptr;
    const uint64_t id = allocEntityId();
    auto player = std::make_shared<Player>(*this, "main:player", id, name);
    const PlayerFileState state = loadPlayerState(playerFileName(name), *player);
    if (state == PlayerFileState::Unreadable) return nullptr;
    // A damaged file yields a fresh player with the same id, dropping whatever the load had set.
    if (state == PlayerFileState::Damaged) player = std::make_shared<Player>(*this, "main:player", id, name);
    player->name = name;  // the account's name, whatever the file says
    player->permissions = permissions;
    return player;
}

void ServerWorld::joinPlayer(const std::shared_ptr<Player>& player) {
    sendChatToAllPlayers(formatString("'$+' joined the game.", player->name), Player::successChatColor);
    entities[player->id] = player;
    players[player->name].player = player;
}

std::shared_ptr<Player> ServerWorld::addPlayer(const std::string& name, uint64_t permissions) {
    std::shared_ptr<Player> player = loadPlayer(name, permissions);
    if (player) joinPlayer(player);
    return player;
}

// The name must already have joined; otherwise the messenger is not kept.
void ServerWorld::attachMessenger(const std::string& name, std::shared_ptr<Messenger> messenger) {
    auto found = players.find(name);
    if (found == players.end()) return;
    // What was gathered before the log-in is not this player's to see.
    flushBroadcast();
    found->second.messenger = messenger;
    messenger->release();  // nothing held for it yet
    std::weak_ptr<Messenger> weak = messenger;
    // Holds the messenger weakly, so the player's callback does not keep a closed connection
    // alive; flushing first keeps chat behind earlier broadcast frames.
    found->second.player->sendChatToClient = [this, weak](const std::string& text, const glm::vec3& color) {
        if (auto target = weak.lock()) {
            flushBroadcast();
            target->sendChat(text, color);
        }
    };
}

void ServerWorld::removePlayer(const std::string& name, const std::shared_ptr<Messenger>& messenger) {
    auto found = players.find(name);
    // A removal posted by an older connection of the same name does not remove the player that a
    // newer connection now serves.
    if (found == players.end() || found->second.messenger != messenger) return;
    messenger->release();
    removePlayer(name);
}

void ServerWorld::removePlayer(const std::string& name) {
    auto found = players.find(name);
    if (found == players.end()) return;
    // The held stack goes back before the player's last state is saved.
    found->second.player->endController();
    // Erased before the farewell is broadcast, so the leaving player's messenger never receives
    // it.
    Connection connection = std::move(found->second);
    players.erase(found);
    stagePlayerState(playerFileName(name), *connection.player);
    entities.erase(connection.player->id);
    connection.player->sendChatToClient = nullptr;
    sendDeleteEntityMessageToClients(connection.player->id);
    sendChatToAllPlayers(formatString("'$+' left the game.", name), Player::successChatColor);
    if (connection.messenger) connection.messenger->disconnect();
}

// Players stay in the map; their messengers are dropped, so later broadcasts reach no one.
void ServerWorld::disconnectAll() {
    flushBroadcast();
    for (auto& [name, connection] : players) {
        connection.player->endController();
        stagePlayerState(playerFileName(name), *connection.player);
        connection.player->sendChatToClient = nullptr;
        if (connection.messenger) connection.messenger->disconnect();
        connection.messenger.reset();
    }
}

void ServerWorld::close() {
    for (auto& [name, connection] : players) connection.player->endController();
    LocalWorld::close();
}

void ServerWorld::stagePlayerStates() {
    for (auto& [name, connection] : players) stagePlayerState(playerFileName(name), *connection.player);
}

void ServerWorld::holdSends() {
    for (auto& [name, connection] : players) {
        if (connection.messenger) connection.messenger->hold();
    }
}

// Flushes before releasing so that what the tick gathered joins the held frames rather than
// waiting for the next flush.
void ServerWorld::releaseSends() {
    flushBroadcast();
    for (auto& [name, connection] : players) {
        if (connection.messenger) connection.messenger->release();
    }
}

void ServerWorld::sendChatToAllPlayers(const std::string& text, glm::vec3 color) {
    const auto head = Messenger::chatColorBytes(color);
    broadcastFrame(Protocol::MessageType::Chat, head.data(), head.size(), reinterpret_cast<const uint8_t*>(text.data()),
                   text.size());
}

void ServerWorld::broadcastFrame(Protocol::MessageType type, const uint8_t* head, size_t headLength,
                                 const uint8_t* body, size_t bodyLength) {
    Protocol::appendFrame(broadcast, uint32_t(type), head, headLength, body, bodyLength);
}

void ServerWorld::flushBroadcast() {
    if (broadcast.empty()) return;
    // One immutable buffer shared by every messenger; reassigning broadcast makes sure the next
    // frames start in an empty buffer.
    auto frames = std::make_shared<const Bytes>(std::move(broadcast));
    broadcast = Bytes();
    for (auto& [name, connection] : players) {
        if (connection.messenger) connection.messenger->sendFrames(frames);
    }
}

ServerWorld::Connection* ServerWorld::connectionOf(const std::string& name,
                                                   const std::shared_ptr<Messenger>& messenger) {
    auto found = players.find(name);
    if (found == players.end() || found->second.messenger != messenger) return nullptr;
    return &found->second;
}

ServerWorld::Connection* ServerWorld::connectionOf(const Player& player) {
    auto found = players.find(player.name);
    // Compares the object too, so a Player from an ended connection with the same name does not
    // match.
    if (found == players.end() || found->second.player.get() != &player) return nullptr;
    return &found->second;
}

void ServerWorld::onFrame(const std::string& name, const std::shared_ptr<Messenger>& messenger, uint32_t type,
                          const Bytes& payload) {
    Connection* connection = connectionOf(name, messenger);
    // Also drops frames from a stale connection whose name a newer log-in now holds.
    if (connection == nullptr) return;  // a frame of a connection already removed
    // Replies go to this player alone.
    flushBroadcast();
    switch (Protocol::MessageType(type)) {
    case Protocol::MessageType::TimeOfDay:
        messenger->sendTimeOfDay(uint32_t(getTimeOfDay()));
        return;
    case Protocol::MessageType::ChunkRequest:
        onChunkRequest(*connection, payload);
        return;
    case Protocol::MessageType::EntityMessage: {
        if (payload.size() < 8) {
            messenger->sendProtocolError("EntityMessage too short");
            return;
        }
        uint64_t id = 0;
        // The payload starts with the 8-byte entity id; the rest is the player's message.
        deserialize(payload.data(), 8, id);
        // A connection speaks for its own player only.
        if (id != connection->player->id) return;
        // Held: the message may remove the player from the map.
        std::shared_ptr<Player> player = connection->player;
        player->onMessage(payload.data() + 8, payload.size() - 8);
        return;
    }
    default:
        messenger->sendProtocolError(formatString("Unrecognised message type: '$+'", type));
        return;
    }
}

void ServerWorld::onChunkRequest(Connection& connection, const Bytes& payload) {
    if (payload.size() != 12) {
        connection.messenger->sendProtocolError("incorrect size of ChunkRequest payload");
        return;
    }
    int32_t x = 0, y = 0, z = 0;
    deserialize(payload.data(), 12, x, y, z);
    // Rounds down to the chunk origin, for negatives too: -1 & ~15 is -16.
    const glm::ivec3 origin(x & ~15, y & ~15, z & ~15);
    // The client asks for each chunk once and waits for it: every request
    // gets its chunk or an error, never silence.
    if (!isInReach(connection, origin)) {
        connection.messenger->sendProtocolError(
            formatString("chunk request out of reach: $+ $+ $+", origin.x, origin.y, origin.z));
        return;
    }
    if (connection.pendingChunks.size() + connection.chunksInFlight->stalled.size() >= maxPendingChunks) {
        connection.messenger->sendProtocolError("too many chunk requests");
        return;
    }
    // A min-heap by std::greater, so pop_heap yields the smallest entry; requestCount gives each
    // entry a sequence number.
    connection.pendingChunks.push_back(
        {chunkDistance(origin, connection.pendingFrom), connection.requestCount++, origin});
    std::push_heap(connection.pendingChunks.begin(), connection.pendingChunks.end(), std::greater<>());
}

bool ServerWorld::isInReach(const Connection& connection, const glm::ivec3& origin) const {
    if (!worldRange::contains(origin.x, origin.y, origin.z)) return false;
    auto near = [&](const glm::dvec3& position) {
        const glm::ivec3 d = glm::abs(origin / 16 - chunkOf(position));
        // Reach is checked against the authoritative position and, when one exists, the last
        // position the client reported.
        return d.x <= requestReach && d.y <= requestReach && d.z <= requestReachZ;
    };
    return near(connection.player->position) ||
           (connection.reportedPosition && near(*connection.reportedPosition));
}

void ServerWorld::serveChunkRequests(Connection& connection) {
    std::vector<PendingChunk>& pending = connection.pendingChunks;
    std::deque<StalledChunk>& stalled = connection.chunksInFlight->stalled;
    if (pending.empty() && stalled.empty()) return;
    // Nearest to where the player is now: a player that moved on re-orders
    // what it still waits for.
    const glm::ivec3 from = chunkOf(connection.player->position);
    if (from != connection.pendingFrom) {
        // Distances are recomputed and the heap rebuilt only when the player changed chunks.
        connection.pendingFrom = from;
        for (PendingChunk& chunk : pending) chunk.distance = chunkDistance(chunk.origin, from);
        std::make_heap(pending.begin(), pending.end(), std::greater<>());
    }
    flushBroadcast();
    const Messenger& messenger = *connection.messenger;
    const std::atomic<size_t>& loading = connection.chunksInFlight->loading;
    auto mayServe = [&](const glm::ivec3& origin) {
        // Only as many as the connection can take soon: the chunks made for
        // it stay in memory until they are sent.
        if (loading.load() + messenger.chunksQueued() >= maxChunksInFlight) return false;
        // A chunk still to be made waits while the tick has made its share.
        return chunkTree->madeThisPass() < chunkTree->passAllowance() ||
               getChunk(origin.x, origin.y, origin.z, false, true) != nullptr;
    };
    // ticksPerPass turns the per-tick rate into this update's share: with 3 ticks missed, three
    // ticks' worth may be served.
    const size_t allowance = chunksPerTick * chunkTree->ticksPerPass;
    size_t served = 0;
    for (; served < allowance && !pending.empty(); ++served) {
        // Stops the whole pass; the rest waits for a later update.
        if (!mayServe(pending.front().origin)) return;
        std::pop_heap(pending.begin(), pending.end(), std::greater<>());
        const PendingChunk request = pending.back();
        pending.pop_back();
        serveChunk(connection, request);
    }
    // Then the requests whose chunks stalled, once the world may have tried
    // their files again: with what is left, so that they never hold up the
    // chunks that can be read. One that stalls again goes to the back.
    const auto now = std::chrono::steady_clock::now();
    // Stalled entries sit in the order they stalled, so once the front is too recent all after it
    // are too. left bounds the loop to the entries present at its start, so one that stalls again
    // at once is not retried in the same pass.
    for (size_t left = stalled.size(); served < allowance && left > 0 && now - stalled.front().since >= loadRetryDelay;
         --left, ++served) {
        if (!mayServe(stalled.front().request.origin)) return;
        const PendingChunk request = stalled.front().request;
        stalled.pop_front();
        serveChunk(connection, request);
    }
}

void ServerWorld::serveChunk(Connection& connection, const PendingChunk& request) {
    const glm::ivec3 origin = request.origin;
    std::shared_ptr<Chunk> chunk = getChunk(origin.x, origin.y, origin.z, true, false);
    // Both callbacks hold the shared ChunksInFlight, so the counters outlive a connection that
    // ends before its chunk loads.
    if (!chunk) return;  // only outside the world's range, which requests never reach
    std::weak_ptr<Messenger> target = connection.messenger;
    std::shared_ptr<ChunksInFlight> inFlight = connection.chunksInFlight;
    inFlight->loading.fetch_add(1);
    chunk->whenLoaded(
        [target, inFlight](Chunk& loaded) {
            // Queued before it stops counting as loading: the sum never
            // dips below what is in flight.
            if (auto messenger = target.lock()) messenger->sendChunk(loaded.shared_from_this());
            inFlight->loading.fetch_sub(1);
        },
        // On the world's thread, now or when a load of the chunk stalls.
        [inFlight, request](Chunk&) {
            inFlight->loading.fetch_sub(1);
            inFlight->stalled.push_back({request, std::chrono::steady_clock::now()});
        });
}

void ServerWorld::onBlockGridUpdated(int x, int y, int z, int id, uint8_t meta) {
    // With no player there is no one to tell; a client that joins later asks for its chunks.
    if (players.empty()) return;
    blockUpdates.push_back({x, y, z, id, meta});
}

void ServerWorld::update() {
    if (tickDelay.count() > 0) std::this_thread::sleep_for(tickDelay);
    // A tick that comes late serves the chunks of the ticks it missed: the
    // allowances are rates, and a slow world thread must not slow chunk
    // service (the bounds on chunks in flight still hold memory).
    const auto now = std::chrono::steady_clock::now();
    if (lastUpdate) {
        // Integer division of durations truncates: 40 ms since the last update with 16 ms ticks
        // gives 2. The first update leaves ticksPerPass as it was.
        chunkTree->ticksPerPass = std::clamp<size_t>(size_t((now - *lastUpdate) / tickLength), 1, maxTicksPerPass);
    }
    lastUpdate = now;
    // Requests first: the chunks they make share the tick's allowance of new
    // chunks with the players' surroundings (the tick's cache pass renews it).
    // Moves are allowed for the ticks missed too: a client walks in real
    // time, and a late tick must not turn its honest steps into corrections.
    const double moveGained = movePerTick * double(chunkTree->ticksPerPass);
    for (auto& [name, connection] : players) {
        // The allowance is capped, so an idle player cannot bank an unbounded move.
        connection.moveAllowance = std::min(maxMoveAllowance, connection.moveAllowance + moveGained);
        if (connection.messenger) serveChunkRequests(connection);
    }
    LocalWorld::update();
    if (players.empty() || blockUpdates.empty()) return;
    Protocol::appendBlockUpdateFrames(broadcast, blockUpdates);
    blockUpdates.clear();
}

void ServerWorld::sendMessageToEntity(uint64_t id, const uint8_t* data, uint64_t length) {
    if (isOwnPlayerMessage(data, length)) {
        // A player's slots and windows are that player's business alone.
        for (auto& [name, connection] : players) {
            if (connection.player->id != id) continue;
            // A player with no messenger gets nothing, and the message is not broadcast.
            if (connection.messenger) {
                flushBroadcast();
                connection.messenger->sendEntityMessage(id, data, length);
            }
            return;
        }
    }
    const Bytes head = serialize(id);
    broadcastFrame(Protocol::MessageType::EntityMessage, head.data(), head.size(), data, length);
}

void ServerWorld::onPlayerUpdateOver(Player& player) {
    // Stages the state for saving after each player update, then sends it to clients.
    stagePlayerState(playerFileName(player.name), player);
    player.sendStateMessage();
}

void ServerWorld::sendCreateEntityMessageToClients(std::shared_ptr<Entity> entity) {
    const Bytes payload = Messenger::createEntityPayload(*entity);
    broadcastFrame(Protocol::MessageType::CreateEntity, payload.data(), payload.size());
}

void ServerWorld::sendDeleteEntityMessageToClients(uint64_t id) {
    const Bytes payload = serialize(id);
    broadcastFrame(Protocol::MessageType::DeleteEntity, payload.data(), payload.size());
}

void ServerWorld::onPlayerMessage(Player& player, const uint8_t* data, uint64_t length) {
    const uint32_t type = messageType(data, length);
    if (type == chatType && length >= 5) {
        const auto* text = reinterpret_cast<const char*>(data + 4);
        // The text ends at the first NUL or at the end of the data: "hi", NUL, "xx" reads as "hi".
        const void* end = std::memchr(text, 0, length - 4);
        std::string line(text, end ? static_cast<const char*>(end) : text + (length - 4));
        if (line.empty()) return;
        if (line.front() == '/') {
            player.processCommand(line.substr(1));
            return;
        }
        Log::info(formatString("[CHAT] <$+> $+", escapeForLog(player.name), escapeForLog(line)));
        sendChatToAllPlayers(formatString("<$+> $+", player.name, line), glm::vec3(1.0f));
        return;
    }
    if (type == stateType && length == Player::stateMessageSize) {
        // A state message from a player with no current connection is dropped.
        if (Connection* connection = connectionOf(player)) onStateMessage(*connection, data, length);
        return;
    }
    LocalWorld::onPlayerMessage(player, data, length);
}

void ServerWorld::onStateMessage(Connection& connection, const uint8_t* data, uint64_t length) {
    Player& player = *connection.player;
    std::optional<PlayerStateMessage> message = Player::decodeStateMessage(data, length);
    if (!message || !isSane(*message)) return;
    // After a correction, reports are ignored until one carries ResyncPending back, showing the
    // client took the sent position; the allowance then refills to its cap.
    if (player.controlFlags & ControlFlag::ResyncPending) {
        // Until the client takes the position we sent, its own is stale.
        if (!(message->controlFlags & ControlFlag::ResyncPending)) return;
        player.controlFlags &= ~ControlFlag::ResyncPending;
        connection.moveAllowance = maxMoveAllowance;
    }
    player.controlFlags = message->controlFlags & ~ControlFlag::ResyncPending;
    const double distance = glm::length(message->position - player.position);
    // The negated comparison also rejects a NaN distance. A move out of reach or past the
    // allowance sends the server's position back and keeps nothing of the report.
    if (!player.canGoTo(message->position) || !(distance <= connection.moveAllowance)) {
        correctPosition(player);
        return;
    }
    connection.moveAllowance -= distance;
    connection.reportedPosition = message->position;
    player.position = message->position;
    player.velocity = message->velocity;
    player.yaw = message->yaw;
    player.pitch = message->pitch;
}

void ServerWorld::correctPosition(Player& player) {
    // Sets the flag that makes onStateMessage wait for the client's acknowledgement.
    player.controlFlags |= ControlFlag::ResyncPending;
    player.sendStateMessage();
}

void ServerWorld::onCommand(Player& player, const std::vector<std::string>& words) {
    if (!words.empty() && words[0] == "approve") {
        approve(player, words);
        return;
    }
    World::onCommand(player, words);
}

void ServerWorld::approve(Player& player, const std::vector<std::string>& words) {
    // Expects exactly "approve" and one user name.
    if (words.size() != 2) {
        player.writeChat("approve: Invalid syntax.", Player::errorChatColor);
        Log::error("approve invalid syntax");
        return;
    }
    if (!player.hasPermission(UserPermission::ApproveNewUsers)) {
        player.writeChat("You do not have permission to approve users.", Player::errorChatColor);
        Log::error("ApproveNewUsers permission not granted.");
        return;
    }
    const std::string& name = words[1];
    // False when the name is not pending approval; both outcomes are told to the player and
    // logged.
    if (users.approveUser(name)) {
        std::string reply = formatString("User '$+' approved.", name);
        player.writeChat(reply, Player::successChatColor);
        Log::info(escapeForLog(reply));
    } else {
        std::string reply = formatString("User '$+' is not pending approval.", name);
        player.writeChat(reply, Player::errorChatColor);
        Log::error(escapeForLog(reply));
    }
}

void ServerWorld::tellPlayersAboutSaving(const std::string& text, bool problem) {
    sendChatToAllPlayers(text, problem ? Player::errorChatColor : Player::successChatColor);
}
