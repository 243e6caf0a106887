#include "Net/Messenger.h"

#include <cerrno>
#include <cstring>

#include "Core/Log.h"
#include "Net/Socket.h"
#include "World/Chunk.h"
#include "World/Entity.h"

namespace {

// Writes are gathered up to this size; a chunk burst does not wait for all
// of its compression before the first bytes leave.
constexpr size_t writeBatch = 256 * 1024;

}  // namespace

Messenger::Messenger(std::shared_ptr<Socket> connection) : socket(std::move(connection)) {
    sender = std::thread([this] { threadMain(); });
}

Messenger::~Messenger() {
    if (!disconnected.load()) crash("Messenger deleted while still connected! This is a resource leak!");
}

bool Messenger::writeAll(const Bytes& bytes) {
    return bytes.empty() ||
           writeSocket(socket->handle(), reinterpret_cast<const char*>(bytes.data()), uint32_t(bytes.size()));
}

void Messenger::threadMain() {
    std::deque<Segment> taken;
    Bytes out;
    Bytes scratch;  // a chunk's encoding before compression
    // Bytes taken from the queue but not yet written stay in the backlog:
    // a peer that reads nothing must reach the cap however the sender's
    // wake-ups fall.
    uint64_t unwritten = 0;
    const auto flush = [&] {
        if (!writeAll(out)) return false;
        out.clear();
        backlog.fetch_sub(unwritten);
        unwritten = 0;
        return true;
    };
    for (;;) {
        {
            std::unique_lock lock(mutex);
            // While held, what is pending waits for the release.
            wake.wait(lock, [this] { return (!pending.empty() && !held.load()) || !running.load(); });
            if (!running.load() || !connected.load()) {
                forgetPending();
                return;
            }
            taken.swap(pending);
        }
        for (Segment& segment : taken) {
            uint64_t size = segment.bytes.size();
            if (segment.shared) {
                size = segment.shared->size();
                out.insert(out.end(), segment.shared->begin(), segment.shared->end());
            } else if (segment.holdsChunk()) {
                // Compressed straight behind its frame header, whose length
                // is filled in after: the buffers are reused, chunk after chunk.
                const size_t frameAt = out.size();
                out.resize(frameAt + Protocol::frameHeaderSize);
                const bool packed =
                    segment.chunk ? Protocol::appendCompressedChunkData(*segment.chunk, scratch, out)
                                  : Protocol::appendCompressedChunkData(segment.liveChunk->toPayload(), scratch, out);
                if (!packed) crash("Chunk compression failed!");
                segment.chunk.reset();
                segment.liveChunk.reset();  // the chunk may go now
                size = out.size() - frameAt;
                Protocol::encodeFrameHeader(out.data() + frameAt,
                                            {uint32_t(Protocol::MessageType::ChunkData),
                                             uint32_t(size - Protocol::frameHeaderSize)});
                // From now on the chunk is bytes to be sent.
                backlog.fetch_add(size);
                queuedChunks.fetch_sub(1);
            } else if (out.empty() && segment.bytes.size() >= writeBatch) {
                out.swap(segment.bytes);
            } else {
                out.insert(out.end(), segment.bytes.begin(), segment.bytes.end());
            }
            unwritten += size;
            if (out.size() >= writeBatch && !flush()) return failWriting(errno);
        }
        taken.clear();
        if (!flush()) return failWriting(errno);
    }
}

void Messenger::fail() {
    connected.store(false);
    socket->shutdown();
}

void Messenger::failWriting(int error) {
    std::lock_guard lock(mutex);
    // Said only when the sender is first to find the connection broken: a
    // peer that left, or a disconnect, ends it before the write fails.
    if (connected.load() && running.load()) {
        if (error == ETIMEDOUT) {
            Log::warn("A connection took none of its messages for 3 seconds; it is closed.");
        } else {
            Log::info("A connection was lost while sending to it: " + std::string(std::strerror(error)) + ".");
        }
    }
    fail();
    forgetPending();
}

void Messenger::forgetPending() {
    // Nothing queued will ever be written. Sends admit under the same lock
    // and see the connection ended, so nothing is counted after this.
    pending.clear();
    backlog.store(0);
    queuedChunks.store(0);
}

bool Messenger::admit(uint64_t bytes) {
    if (!connected.load()) return false;
    if (backlog.fetch_add(bytes) + bytes > maxBacklogBytes) {
        // The peer takes nothing: give up on it rather than hoard its frames.
        backlog.fetch_sub(bytes);
        Log::warn("A connection stopped taking its messages; it is closed.");
        fail();
        return false;
    }
    return true;
}

void Messenger::queueFrame(uint32_t type, const uint8_t* head, size_t headLength, const uint8_t* body,
                           size_t bodyLength) {
    bool wasEmpty;
    {
        std::lock_guard lock(mutex);
        if (!admit(Protocol::frameHeaderSize + headLength + bodyLength)) return;
        wasEmpty = pending.empty();
        if (pending.empty() || !pending.back().isOwnBytes()) pending.emplace_back();
        Protocol::appendFrame(pending.back().bytes, type, head, headLength, body, bodyLength);
    }
    // The sender only ever waits on an empty queue.
    if (wasEmpty && !held.load()) wake.notify_one();
}

void Messenger::queueUnframed(const uint8_t* data, size_t length) {
    bool wasEmpty;
    {
        std::lock_guard lock(mutex);
        if (!admit(length)) return;
        wasEmpty = pending.empty();
        if (pending.empty() || !pending.back().isOwnBytes()) pending.emplace_back();
        pending.back().bytes.insert(pending.back().bytes.end(), data, data + length);
    }
    if (wasEmpty && !held.load()) wake.notify_one();
}

void Messenger::sendRaw(Protocol::MessageType type, const void* data, uint32_t length) {
    queueFrame(uint32_t(type), static_cast<const uint8_t*>(data), length, nullptr, 0);
}

void Messenger::sendFrames(std::shared_ptr<const Bytes> frames) {
    if (frames->empty()) return;
    const uint64_t size = frames->size();
    queueSegment(Segment{{}, nullptr, nullptr, std::move(frames)}, size);
}

void Messenger::sendUnframed(Bytes bytes) { queueUnframed(bytes.data(), bytes.size()); }

void Messenger::sendChunkRequest(int32_t x, int32_t y, int32_t z) {
    Bytes payload = serialize(x, y, z);
    sendRaw(Protocol::MessageType::ChunkRequest, payload.data(), uint32_t(payload.size()));
}

void Messenger::sendProtocolError(std::string text) {
    sendRaw(Protocol::MessageType::ProtocolError, text.data(), uint32_t(text.size()));
}

void Messenger::sendEntityMessage(uint64_t id, const void* data, uint64_t length) {
    Bytes head = serialize(id);
    queueFrame(uint32_t(Protocol::MessageType::EntityMessage), head.data(), head.size(),
               static_cast<const uint8_t*>(data), length);
}

std::array<uint8_t, 3> Messenger::chatColorBytes(glm::vec3 color) {
    std::array<uint8_t, 3> bytes;
    for (int i = 0; i < 3; ++i) bytes[i] = uint8_t(int(color[i] * 255.0f));
    return bytes;
}

void Messenger::sendChat(const std::string& text, glm::vec3 color) {
    const auto head = chatColorBytes(color);
    queueFrame(uint32_t(Protocol::MessageType::Chat), head.data(), head.size(),
               reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

Bytes Messenger::createEntityPayload(Entity& entity) {
    Bytes payload = serialize(entity.id, entity.type);
    entity.serializeState(payload);
    return payload;
}

void Messenger::sendCreateEntityMessage(std::shared_ptr<Entity> entity) {
    Bytes payload = createEntityPayload(*entity);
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
    Bytes frames;
    Protocol::appendBlockUpdateFrames(frames, updates);
    queueUnframed(frames.data(), frames.size());
}

void Messenger::sendChunkData(const Protocol::ChunkDataPayload& payload) {
    queueChunk(Segment{{}, std::make_unique<Protocol::ChunkDataPayload>(payload), nullptr, nullptr});
}

void Messenger::sendChunk(std::shared_ptr<const Chunk> chunk) {
    queueChunk(Segment{{}, nullptr, std::move(chunk), nullptr});
}

void Messenger::queueChunk(Segment segment) {
    bool wasEmpty;
    {
        std::lock_guard lock(mutex);
        if (!connected.load()) return;
        if (queuedChunks.load() >= maxQueuedChunks) {
            Log::warn("A connection stopped taking its messages; it is closed.");
            fail();
            return;
        }
        queuedChunks.fetch_add(1);
        wasEmpty = pending.empty();
        pending.push_back(std::move(segment));
    }
    if (wasEmpty && !held.load()) wake.notify_one();
}

void Messenger::queueSegment(Segment segment, uint64_t size) {
    bool wasEmpty;
    {
        std::lock_guard lock(mutex);
        if (!admit(size)) return;
        wasEmpty = pending.empty();
        pending.push_back(std::move(segment));
    }
    if (wasEmpty && !held.load()) wake.notify_one();
}

void Messenger::release() {
    held.store(false);
    bool waiting;
    {
        std::lock_guard lock(mutex);
        waiting = !pending.empty();
    }
    if (waiting) wake.notify_one();
}

void Messenger::disconnect() {
    {
        std::lock_guard lock(mutex);
        connected.store(false);
        running.store(false);
    }
    socket->shutdown();
    wake.notify_all();
    if (sender.joinable()) sender.join();
    disconnected.store(true);
    // The socket itself is closed when its last owner lets go (the reading
    // thread may still hold it).
}
