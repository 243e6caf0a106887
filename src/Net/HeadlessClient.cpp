/*
 * Drives a server connection without a world. The constructor logs in and, only on success, starts
 * two threads: a reader that decodes each frame into the shared Received record, and a keep-alive
 * that sends a TimeOfDay frame about every half second. Both threads and the public calls meet
 * under one mutex. The changed condition wakes waitFor callers after each recorded frame, and
 * stopWake cuts the keep-alive sleep short when the client is destroyed. Outgoing messages go
 * through the Messenger.
 */
#include "Net/HeadlessClient.h"

#include <chrono>

#include "Net/FrameReader.h"
#include "Net/Messenger.h"
#include "Net/Socket.h"

Bytes encodeStateMessage(const PlayerStateMessage& s) {
    // This argument order is the wire layout: zero words fill the slot after the type, the slot
    // after pitch, and the last slot.
    return serialize(uint32_t(Player::MessageType::State), uint32_t(0), s.position.x, s.position.y, s.position.z,
                     s.velocity.x, s.velocity.y, s.velocity.z, s.yaw, s.pitch, uint32_t(0), s.controlFlags,
                     uint32_t(0));
}

HeadlessClient::HeadlessClient(const std::string& host, uint16_t port, const Authenticator& authenticator,
                               LoginResult& result) {
    result = logIn(host, port, authenticator);
    // On failure no thread starts and messenger stays null, so connected() is false and the
    // destructor returns at once.
    if (result.status != LoginResult::Status::LoggedIn) return;
    socket = result.connection->socket;
    id = result.connection->playerId;
    state = result.connection->playerState;
    names = result.connection->blockNames;
    messenger = std::make_shared<Messenger>(socket);
    reader = std::thread([this] { readerMain(); });
    keepAlive = std::thread([this] {
        // The server drops a connection silent for 3 seconds.
        std::unique_lock lock(mutex);
        while (!stopping.load()) {
            // The lock is dropped while sending, so onFrame on the reader thread is not held up
            // behind a send.
            lock.unlock();
            messenger->sendEmpty(Protocol::MessageType::TimeOfDay);
            lock.lock();
            stopWake.wait_for(lock, std::chrono::milliseconds(500), [this] { return stopping.load(); });
        }
    });
}

HeadlessClient::~HeadlessClient() {
    if (!messenger) return;
    {
        std::lock_guard lock(mutex);
        // Stopping is set under the mutex, so the keep-alive cannot test it and then start waiting
        // just after the notify and miss it.
        stopping.store(true);
    }
    stopWake.notify_all();
    keepAlive.join();
    // The keep-alive is joined before this, so it never sends after the disconnect. Shutting the
    // socket down makes the reader's readFrame fail, so reader.join returns.
    messenger->disconnect();
    reader.join();
}

void HeadlessClient::readerMain() {
    const Protocol::ByteSource read = Protocol::bufferedSocketSource(socket->handle());
    for (;;) {
        Protocol::Frame frame;
        if (Protocol::readFrame(read, Protocol::maxPayloadFromServer, frame) != Protocol::FrameReadResult::Ok) break;
        onFrame(frame.type, frame.payload);
    }
    std::lock_guard lock(mutex);
    received.disconnected = true;
    changed.notify_all();
}

void HeadlessClient::onFrame(uint32_t type, const Bytes& payload) {
    std::optional<PlayerStateMessage> resync;
    {
        std::lock_guard lock(mutex);
        ++received.frames;
        // The header is counted too: a 100-byte payload adds 100 plus frameHeaderSize.
        received.bytes += payload.size() + Protocol::frameHeaderSize;
        // A frame the observer takes is counted but leaves onFrame here. Waiters are not woken,
        // and no resync answer is sent.
        if (observer && observer(type, payload)) return;
        switch (Protocol::MessageType(type)) {
        case Protocol::MessageType::BlockUpdates: {
            auto updates = Protocol::decodeBlockUpdates(payload.data(), payload.size());
            received.blockUpdates.insert(received.blockUpdates.end(), updates.begin(), updates.end());
            break;
        }
        case Protocol::MessageType::CreateEntity:
        case Protocol::MessageType::DeleteEntity:
            if (payload.size() >= 8) {
                uint64_t entity = 0;
                deserialize(payload.data(), 8, entity);
                (type == uint32_t(Protocol::MessageType::CreateEntity) ? received.createdEntities
                                                                       : received.deletedEntities)
                    .push_back(entity);
                // Dropping the deleted entity keeps otherStates limited to players still present.
                if (type == uint32_t(Protocol::MessageType::DeleteEntity)) received.otherStates.erase(entity);
            }
            break;
        case Protocol::MessageType::Chat:
            // The first three bytes are the colour head that Messenger::sendChat puts before the
            // text, so a payload of three bytes or fewer records nothing.
            if (payload.size() > 3) received.chat.emplace_back(payload.begin() + 3, payload.end());
            break;
        case Protocol::MessageType::ProtocolError:
            received.protocolErrors.emplace_back(payload.begin(), payload.end());
            break;
        case Protocol::MessageType::ChunkData: {
            Protocol::ChunkDataPayload chunk;
            int result = 0;
            uint64_t length = 0;
            if (Protocol::inflateChunkData(payload.data(), payload.size(), chunk, result, length)) {
                received.chunks.push_back(chunk);
            }
            break;
        }
        case Protocol::MessageType::EntityMessage: {
            uint64_t entity = 0;
            if (payload.size() < 8) break;
            deserialize(payload.data(), 8, entity);
            if (entity != id) {
                uint32_t type = 0;
                // The message type is the u32 after the id, left 0 when the payload is shorter
                // than 12 bytes.
                if (payload.size() >= 12) deserialize(payload.data() + 8, 4, type);
                received.otherEntityMessages.push_back({entity, type});
                if (auto state = Player::decodeStateMessage(payload.data() + 8, payload.size() - 8))
                    received.otherStates[entity] = *state;
                break;
            }
            std::optional<PlayerStateMessage> own = Player::decodeStateMessage(payload.data() + 8, payload.size() - 8);
            // Own messages that do not decode as a state are kept whole, minus the 8-byte id.
            if (!own) {
                received.ownMessages.emplace_back(payload.begin() + 8, payload.end());
                break;
            }
            received.ownState = own;
            ++received.ownStates;
            // The state is copied out so that the answer is sent after the lock is released and
            // waiters are woken.
            if (own->controlFlags & ControlFlag::ResyncPending) {
                resync = own;
                received.resyncs.push_back(*own);
            }
            break;
        }
        default:
            break;
        }
    }
    changed.notify_all();
    // Take the server's position and say so, as a real client does.
    if (resync) sendState(*resync);
}

void HeadlessClient::sendEntityMessage(uint64_t entity, const Bytes& message) {
    messenger->sendEntityMessage(entity, message.data(), message.size());
}

void HeadlessClient::sendChat(const std::string& text) {
    Bytes message = serialize(uint32_t(Player::MessageType::Chat));
    message.insert(message.end(), text.begin(), text.end());
    sendPlayerMessage(message);
}

void HeadlessClient::sendState(uint32_t controlFlags, float yaw, float pitch) {
    PlayerStateMessage s;
    {
        std::lock_guard lock(mutex);
        // With no state received yet, s keeps its default-constructed position.
        if (received.ownState) s = *received.ownState;
    }
    s.controlFlags = controlFlags;
    s.yaw = yaw;
    s.pitch = pitch;
    sendState(s);
}

void HeadlessClient::sendState(const PlayerStateMessage& s) { sendPlayerMessage(encodeStateMessage(s)); }

void HeadlessClient::logout() { messenger->sendEmpty(Protocol::MessageType::Logout); }

bool HeadlessClient::waitFor(const std::function<bool(const Received&)>& condition, double seconds) {
    std::unique_lock lock(mutex);
    // The condition is checked before waiting, so one that already holds returns true at once;
    // false means the time ran out.
    return changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return condition(received); });
}

std::optional<PlayerStateMessage> HeadlessClient::ownState() {
    std::lock_guard lock(mutex);
    return received.ownState;
}

uint64_t HeadlessClient::bytesReceived() {
    std::lock_guard lock(mutex);
    return received.bytes;
}

HeadlessClient::Received HeadlessClient::snapshot() {
    std::lock_guard lock(mutex);
    return received;
}

void HeadlessClient::setFrameObserver(FrameObserver frameObserver) {
    std::lock_guard lock(mutex);
    observer = std::move(frameObserver);
}

void HeadlessClient::clear() { take(); }

HeadlessClient::Received HeadlessClient::take() {
    std::lock_guard lock(mutex);
    Received taken = std::move(received);
    received = Received{};
    // The states are put back after the move: ownState, resyncs, otherStates and disconnected
    // survive, while the counters and lists start empty. The returned record still holds all of
    // them.
    received.ownState = taken.ownState;
    received.resyncs = taken.resyncs;
    received.otherStates = taken.otherStates;
    received.disconnected = taken.disconnected;
    return taken;
}
