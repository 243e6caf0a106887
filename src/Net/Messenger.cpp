#include "Net/Messenger.h"

#include <cstring>

#include "Core/Log.h"
#include "Net/Socket.h"
#include "World/Entity.h"

Messenger::Messenger(std::shared_ptr<Socket> connection) : socket(std::move(connection)) {
    sender = std::thread([this] { threadMain(); });
}

Messenger::~Messenger() {
    if (!disconnected.load()) crash("Messenger deleted while still connected! This is a resource leak!");
}

void Messenger::threadMain() {
    int scratch = 0;
    jobs.runUntilStopped(scratch);
}

void Messenger::fail() {
    connected.store(false);
    socket->shutdown();
    jobs.stop();
}

void Messenger::queue(uint64_t bytes, std::function<bool()> write) {
    if (!connected.load()) return;
    if (backlog.fetch_add(bytes) + bytes > maxBacklogBytes) {
        // The peer takes nothing: give up on it rather than hoard its frames.
        backlog.fetch_sub(bytes);
        Log::warn("A connection stopped taking its messages; it is closed.");
        fail();
        return;
    }
    jobs.add([this, bytes, write = std::move(write)](int&) {
        backlog.fetch_sub(bytes);
        if (!connected.load()) return;
        if (!write()) fail();
    });
}

bool Messenger::writeFrame(uint32_t type, const uint8_t* payload, uint32_t length) {
    uint8_t header[Protocol::frameHeaderSize];
    Protocol::encodeFrameHeader(header, {type, length});
    const SocketHandle fd = socket->handle();
    if (!writeSocket(fd, reinterpret_cast<const char*>(header), sizeof header)) return false;
    return length == 0 || writeSocket(fd, reinterpret_cast<const char*>(payload), length);
}

void Messenger::sendRaw(Protocol::MessageType type, const void* data, uint32_t length) {
    auto copy = std::make_shared<Bytes>(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    queue(length + Protocol::frameHeaderSize,
          [this, type, copy] { return writeFrame(uint32_t(type), copy->data(), uint32_t(copy->size())); });
}

void Messenger::sendShared(Protocol::MessageType type, std::shared_ptr<const Bytes> payload) {
    const uint64_t size = payload->size() + Protocol::frameHeaderSize;
    queue(size, [this, type, payload = std::move(payload)] {
        return writeFrame(uint32_t(type), payload->data(), uint32_t(payload->size()));
    });
}

void Messenger::sendUnframed(Bytes bytes) {
    auto copy = std::make_shared<Bytes>(std::move(bytes));
    queue(copy->size(), [this, copy] {
        return writeSocket(socket->handle(), reinterpret_cast<const char*>(copy->data()), uint32_t(copy->size()));
    });
}

void Messenger::sendChunkRequest(int32_t x, int32_t y, int32_t z) {
    Bytes payload = serialize(x, y, z);
    sendRaw(Protocol::MessageType::ChunkRequest, payload.data(), uint32_t(payload.size()));
}

void Messenger::sendProtocolError(std::string text) {
    sendRaw(Protocol::MessageType::ProtocolError, text.data(), uint32_t(text.size()));
}

void Messenger::sendEntityMessage(uint64_t id, const void* data, uint64_t length) {
    Bytes payload = serialize(id);
    payload.insert(payload.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    sendRaw(Protocol::MessageType::EntityMessage, payload.data(), uint32_t(payload.size()));
}

void Messenger::sendChat(const std::string& text, glm::vec3 color) {
    Bytes payload;
    payload.reserve(3 + text.size());
    for (int i = 0; i < 3; ++i) payload.push_back(uint8_t(int(color[i] * 255.0f)));
    payload.insert(payload.end(), text.begin(), text.end());
    sendRaw(Protocol::MessageType::Chat, payload.data(), uint32_t(payload.size()));
}

void Messenger::sendCreateEntityMessage(std::shared_ptr<Entity> entity) {
    Bytes payload = serialize(entity->id, entity->type);
    entity->serializeState(payload);
    sendRaw(Protocol::MessageType::CreateEntity, payload.data(), uint32_t(payload.size()));
}

void Messenger::sendDeleteEntityMessage(uint64_t id) {
    Bytes payload = serialize(id);
    sendRaw(Protocol::MessageType::DeleteEntity, payload.data(), uint32_t(payload.size()));
}

void Messenger::sendTimeOfDay(uint32_t time) {
    Bytes payload = serialize(time);
    sendRaw(Protocol::MessageType::TimeOfDay, payload.data(), uint32_t(payload.size()));
}

void Messenger::sendBlockUpdates(const std::vector<Protocol::BlockUpdate>& updates) {
    constexpr size_t perFrame = Protocol::maxServerPayload / Protocol::BlockUpdate::byteSize;
    for (size_t first = 0; first < updates.size(); first += perFrame) {
        Bytes payload;
        Protocol::encodeBlockUpdates(payload, updates.data() + first, std::min(perFrame, updates.size() - first));
        sendRaw(Protocol::MessageType::BlockUpdates, payload.data(), uint32_t(payload.size()));
    }
}

void Messenger::sendChunkData(const Protocol::ChunkDataPayload& payload) {
    auto copy = std::make_shared<Protocol::ChunkDataPayload>(payload);
    queue(Protocol::ChunkDataPayload::byteSize, [this, copy] {
        Bytes packed = Protocol::compressChunkData(*copy);
        if (packed.empty()) crash("Chunk compression failed!");
        return writeFrame(uint32_t(Protocol::MessageType::ChunkData), packed.data(), uint32_t(packed.size()));
    });
}

void Messenger::disconnect() {
    connected.store(false);
    socket->shutdown();
    jobs.stop();
    if (sender.joinable()) sender.join();
    disconnected.store(true);
    // The socket itself is closed when its last owner lets go (the reading
    // thread may still hold it).
}
