/*
 * Runs the client's mirror of a server world. The constructor builds the local player from the
 * log-in data and starts a reader thread. That thread turns each server frame into a command on
 * the queue, and update() drains the queue on the game thread, where onMessage dispatches by type
 * to the apply functions. Outgoing traffic goes through the Messenger. Log-out is coordinated
 * through connectionState: close moves Open to LoggingOut while holding one busy count, and the
 * reader, on its way out, swaps in Ended and returns that count only if it finds LoggingOut.
 */
#include "Net/RemoteWorld.h"

#include <cmath>
#include <cstring>

#include <glm/geometric.hpp>

#include "Core/Clock.h"
#include "Core/Format.h"
#include "Core/Log.h"
#include "Core/LogText.h"
#include "Net/FrameReader.h"
#include "Net/Messenger.h"
#include "Net/Socket.h"
#include "World/Chunk.h"
#include "World/EntityRegistry.h"
#include "World/Player.h"

namespace {

const char* const disconnectedText = "Server disconnected or timed out.";

// The neighbouring chunk's origin across a face, when it lies in the world.
bool neighbourOrigin(const glm::ivec3& origin, int axis, int direction, glm::ivec3& out) {
    out = origin;
    // Computed in 64 bits so an origin near the int32 edge does not overflow: an x of INT32_MAX -
    // 15 moved by +16 has no neighbour and gives false.
    const int64_t moved = int64_t(origin[axis]) + 16 * direction;
    if (moved < INT32_MIN || moved > INT32_MAX) return false;
    out[axis] = int32_t(moved);
    return true;
}

}  // namespace

RemoteWorld::RemoteWorld(ConnectionData connection) : socket(std::move(connection.socket)) {
    lastKeepAlive = getTicksMs();
    messenger = std::make_shared<Messenger>(socket);
    auto player = std::make_shared<Player>(*this, "main:player", connection.playerId, connection.userName);
    // State bytes not fully consumed set the fatal error, yet the player is still installed, so
    // the screen has one to show.
    if (player->deserializeState(connection.playerState.data(), connection.playerState.size()) !=
        connection.playerState.size()) {
        fatalError = "Failed to deserialize the player data!";
    }
    entities[connection.playerId] = player;
    ourPlayer = player;
    // A server time of 90000 becomes 3600.
    setTimeOfDay(int32_t(connection.timeOfDay % 86400));
    blockTable = std::move(connection.blockNames);
    idleChunkLimit = configuredIdleChunkLimit();
    init();
    // The reader starts last, once every member it uses exists.
    reader = std::thread([this] { readerMain(); });
}

RemoteWorld::~RemoteWorld() {
    // Teardown order matters: the socket is disconnected, the reader joined, and only then are the
    // entities dropped.
    messenger->disconnect();  // shuts the socket down: the reader's read fails
    if (reader.joinable()) reader.join();
    ourPlayer.reset();
    entities.clear();
}

void RemoteWorld::readerMain() {
    // No wait outlasts the log-out's limit once it is set.
    const Protocol::ByteSource read =
        Protocol::bufferedSocketSource(socket->handle(), [this] { return logoutDeadline.load(); });
    const auto logoutOverdue = [this] {
        return connectionState.load() == LoggingOut && NetClock::now() >= logoutDeadline.load();
    };
    for (;;) {
        // Shared with the queued command, so the payload lives until the game thread applies it.
        auto frame = std::make_shared<Protocol::Frame>();
        Protocol::FrameReadResult result = Protocol::readFrame(read, Protocol::maxPayloadFromServer, *frame);
        if (result == Protocol::FrameReadResult::TooLong) {
            Log::error("The server sent an oversized frame.");
            break;
        }
        if (result != Protocol::FrameReadResult::Ok) {
            // After our log-out the server closing the connection is the
            // expected end, no failure.
            if (logoutOverdue()) Log::warn("The server did not end the connection after the log-out; it is closed.");
            else if (closing) Log::info("Disconnected from the server.");
            else Log::error(disconnectedText);
            break;
        }
        // Only queued here; frames are applied in update() on the game thread.
        queue.add([frame](RemoteWorld& world) {
            world.onMessage(frame->type, frame->payload.data(), uint32_t(frame->payload.size()));
        });
        // A server that keeps sending after our log-out holds it no longer.
        if (logoutOverdue()) {
            Log::warn("The server did not end the connection after the log-out; it is closed.");
            break;
        }
    }
    // Closed on our side as well: a send blocked on a server that takes
    // nothing fails at once, and the server sees the connection end.
    socket->shutdown();
    queue.add([](RemoteWorld& world) {
        // Only when nothing was reported earlier, so a more specific reason stays on screen.
        if (world.fatalError.empty()) world.fatalError = disconnectedText;
    });
    // Exchanging to Ended means a later close finds the state no longer Open and returns its own
    // count.
    if (connectionState.exchange(Ended) == LoggingOut) busyCount.fetch_sub(1);
}

void RemoteWorld::reportFatalError(const std::string& text) {
    Log::error(escapeForLog(text));
    if (fatalError.empty()) fatalError = text;
}

void RemoteWorld::close() {
    // Busy first: the reader may end at any moment and then gives the count
    // back only if it finds the log-out under way.
    busyCount.fetch_add(1);
    const NetClock::time_point deadline = NetClock::now() + logoutWait;
    int open = Open;
    if (connectionState.compare_exchange_strong(open, LoggingOut)) logoutDeadline = deadline;
    else busyCount.fetch_sub(1);
    // Sent whatever the state; the Messenger drops it if the connection has already failed.
    messenger->sendEmpty(Protocol::MessageType::Logout);
}

void RemoteWorld::update() {
    // The local clock advances one unit per update and wraps at 86400.
    setTimeOfDay((getTimeOfDay() + 1) % 86400);
    // Once the game has ended, nothing more is applied.
    while (fatalError.empty() && queue.runOne(*this)) {
    }
    const uint64_t now = getTicksMs();
    // Unsigned milliseconds: the empty TimeOfDay goes out once more than 1500 have passed.
    if (now - lastKeepAlive > keepAliveMs) {
        lastKeepAlive = now;
        messenger->sendEmpty(Protocol::MessageType::TimeOfDay);
    }
    std::vector<std::shared_ptr<Entity>> current;
    current.reserve(entities.size());
    // Iterates over a snapshot, so the loop does not depend on the map staying as it is while
    // entities update.
    for (auto& [id, entity] : entities) current.push_back(entity);
    for (const std::shared_ptr<Entity>& entity : current) entity->update();
    cacheChunks();
}

void RemoteWorld::onMessage(uint32_t type, const uint8_t* payload, uint32_t length) {
    using Protocol::MessageType;
    const auto unsupported = [&] { reportFatalError(formatString("Received unsupported message type: $+", type)); };
    switch (MessageType(type)) {
    case MessageType::TimeOfDay: {
        if (length != 4) return;
        uint32_t time = 0;
        deserialize(payload, 4, time);
        // Drift of up to 15 is tolerated: with a local 100, a server 110 is ignored and 120 is
        // taken.
        if (std::abs(int64_t(time) - int64_t(getTimeOfDay())) > 15) setTimeOfDay(int32_t(time % 86400));
        return;
    }
    case MessageType::ChunkData:
        applyChunkData(payload, length);
        return;
    case MessageType::ProtocolError:
        reportFatalError(formatString("Protocol error: $+", std::string(reinterpret_cast<const char*>(payload), length)));
        return;
    case MessageType::EntityMessage: {
        // A short EntityMessage is logged and skipped, not fatal.
        if (length < 8) {
            Log::error("EntityMessage too short");
            return;
        }
        uint64_t id = 0;
        deserialize(payload, 8, id);
        deliverEntityMessage(id, payload + 8, length - 8);
        return;
    }
    case MessageType::BlockUpdates:
        applyBlockUpdates(payload, length);
        return;
    case MessageType::CreateEntity:
        if (length == 0) return unsupported();
        applyCreateEntity(payload, length);
        return;
    case MessageType::DeleteEntity: {
        if (length != 8) return unsupported();
        uint64_t id = 0;
        deserialize(payload, 8, id);
        // Our own player stays: the screen holds on to it.
        if (!ourPlayer || id != ourPlayer->id) entities.erase(id);
        return;
    }
    case MessageType::Chat:
        // At least one text byte must follow the three colour bytes; a byte of 255 becomes 1.0.
        if (length <= 3) return unsupported();
        ourPlayer->writeChat(std::string(reinterpret_cast<const char*>(payload + 3), length - 3),
                             glm::vec3(payload[0] / 255.0f, payload[1] / 255.0f, payload[2] / 255.0f));
        return;
    default:
        unsupported();
        return;
    }
}

void RemoteWorld::applyChunkData(const uint8_t* payload, uint32_t length) {
    auto data = std::make_unique<Protocol::ChunkDataPayload>();
    int zlibResult = 0;
    uint64_t inflated = 0;
    if (!Protocol::inflateChunkData(payload, length, *data, zlibResult, inflated)) {
        reportFatalError(formatString("Failed to uncompress chunk data (error=$+, chunkDataLen=$+, sizeof=$+, payloadSize=$+)",
                                      zlibResult, inflated, Protocol::ChunkDataPayload::byteSize, length));
        return;
    }
    std::shared_ptr<Chunk> chunk = getChunk(data->x, data->y, data->z, false, true);
    // Only a chunk still waiting for its data takes it.
    if (!chunk || !chunk->isLoading() || chunk->origin != glm::ivec3(data->x, data->y, data->z)) return;
    chunk->fromPayload(*data);
    chunk->markLoadingComplete(*this);
}

void RemoteWorld::applyBlockUpdates(const uint8_t* payload, uint32_t length) {
    for (const Protocol::BlockUpdate& update : Protocol::decodeBlockUpdates(payload, length)) {
        std::shared_ptr<Chunk> chunk = getChunk(update.x, update.y, update.z, false, true);
        if (!chunk || chunk->isLoading()) continue;  // the records after it still apply
        // Masking gives local cells for negative coordinates too: x = -1 becomes 15.
        const int lx = update.x & 15, ly = update.y & 15, lz = update.z & 15;
        chunk->at(lx, ly, lz) = update.id;
        chunk->meta(lx, ly, lz) = update.meta;
        chunk->meshDirty.store(true);
        const int local[3] = {lx, ly, lz};
        for (int axis = 0; axis < 3; ++axis) {
            if (local[axis] != 0 && local[axis] != 15) continue;
            // Faces go low then high per axis: lz == 15 gives face 5, lx == 0 gives face 0.
            const int face = 2 * axis + (local[axis] == 15 ? 1 : 0);
            // The two coordinates across the face: (ly, lz) for x, (lx, lz) for y, (lx, ly) for z.
            const int a = axis == 0 ? ly : lx, b = axis == 2 ? ly : lz;
            chunk->onSurface(face, a, b).store(update.id, std::memory_order_relaxed);
            glm::ivec3 neighbour;
            // A corner cell touches up to three neighbouring chunks, each marked dirty; one beyond
            // the int32 range is skipped.
            if (neighbourOrigin(chunk->origin, axis, local[axis] == 15 ? 1 : -1, neighbour)) {
                markChunkDirty(neighbour.x, neighbour.y, neighbour.z);
            }
        }
    }
}

void RemoteWorld::applyCreateEntity(const uint8_t* payload, uint32_t length) {
    uint64_t id = 0;
    std::string typeName;
    NestedPayload state;
    // Every byte must be consumed, or the message counts as malformed.
    if (deserialize(payload, length, id, typeName, state) != length) {
        reportFatalError("Failed to deserialize CreateEntity message!");
        return;
    }
    std::shared_ptr<Entity> entity = entityRegistry.createEntity(*this, typeName, id, state.data.get(), state.length);
    if (!entity) {
        reportFatalError(formatString("Failed to create entity of type '$+'", typeName));
        return;
    }
    // The local player is ours to keep; a creation under its id changes nothing.
    if (ourPlayer && id == ourPlayer->id) return;
    entities[id] = entity;
}

void RemoteWorld::sendMessageToEntity(uint64_t id, const uint8_t* data, uint64_t length) {
    messenger->sendEntityMessage(id, data, length);
}

void RemoteWorld::beginChunkLoad(std::shared_ptr<Chunk> chunk) {
    messenger->sendChunkRequest(chunk->origin.x, chunk->origin.y, chunk->origin.z);
}

void RemoteWorld::onPlayerUpdateBegins(Player& player) {
    // Only our own player's tick reaches the base world; other players are driven by the server's
    // messages.
    if (&player == ourPlayer.get()) World::onPlayerUpdateBegins(player);
}

void RemoteWorld::onPlayerUpdateOver(Player& player) {
    if (&player == ourPlayer.get()) player.sendStateMessage();
}

void RemoteWorld::onPlayerMessage(Player& player, const uint8_t* data, uint64_t length) {
    std::optional<PlayerStateMessage> message = Player::decodeStateMessage(data, length);
    if (!message) return;
    // A position the player cannot occupy is replaced outright by the server's.
    if (!player.canGoTo(player.position)) {
        player.position = message->position;
        player.velocity = message->velocity;
        return;
    }
    if (&player != ourPlayer.get()) {
        player.controlFlags = message->controlFlags;
        // Corrections stay loose for other players: velocity is taken only when off by more than
        // 1, position only when off by more than five times the speed (10 at speed 2).
        if (glm::length(message->velocity - player.velocity) > 1.0f) player.velocity = message->velocity;
        if (glm::length(message->position - player.position) > 5.0 * double(glm::length(player.velocity))) {
            player.position = message->position;
        }
        player.yaw = message->yaw;
        player.pitch = message->pitch;
        return;
    }
    // Our own player follows the server only when it asks for a resync.
    if (!(message->controlFlags & ControlFlag::ResyncPending)) return;
    player.position = message->position;
    player.velocity = message->velocity;
    player.yaw = message->yaw;
    player.pitch = message->pitch;
    const uint32_t own = player.controlFlags;
    // The reply carries the flag once, and the player's own flags are restored after the send.
    player.controlFlags = own | ControlFlag::ResyncPending;
    player.sendStateMessage();
    player.controlFlags = own;
}

void RemoteWorld::sendChat(const std::string& text) { ourPlayer->sendChat(text); }
