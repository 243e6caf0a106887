#pragma once
// The sender of one connection after the log-in. Any thread may call the
// send operations: each appends its frame to the connection's pending bytes
// and returns at once; the Messenger's own thread writes everything pending
// in order, many frames per system call, and is the only writer of the
// socket, so no game or world thread ever waits on a slow peer.
//
// The first failed write ends the connection for good: later sends are
// dropped, and the socket is shut down so the reading side notices. A peer
// that stops reading is cut off by the write's time limit (Net/Socket.h), or
// earlier once its backlog passes maxBacklogBytes, so it cannot make the
// sender hoard memory. The backlog counts the bytes to be sent: a chunk
// counts once the sender has compressed it (what it sends), and until then
// only by number: whoever queues chunks paces them by chunksQueued (the
// server's world, a few hundred per connection), and more than
// maxQueuedChunks cut the peer off as well.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <glm/vec3.hpp>

#include "Net/Protocol.h"

class Chunk;
class Entity;
class Socket;

class Messenger {
public:
    static constexpr uint64_t maxBacklogBytes = 64ull * 1024 * 1024;
    static constexpr uint64_t maxQueuedChunks = 4096;

    // Takes the socket and starts the sender thread.
    explicit Messenger(std::shared_ptr<Socket> socket);
    // disconnect() must have been called.
    ~Messenger();
    Messenger(const Messenger&) = delete;
    Messenger& operator=(const Messenger&) = delete;

    void sendRaw(Protocol::MessageType type, const void* data, uint32_t length);
    // Whole frames (headers included) encoded once for many connections:
    // queued without a copy, written by the sender as they stand.
    void sendFrames(std::shared_ptr<const Bytes> frames);
    // Bytes without a frame header (the log-in reply and payload), ahead of
    // every frame queued after them.
    void sendUnframed(Bytes bytes);
    void sendEmpty(Protocol::MessageType type) { sendRaw(type, nullptr, 0); }
    void sendChunkRequest(int32_t x, int32_t y, int32_t z);
    void sendProtocolError(std::string text);
    void sendEntityMessage(uint64_t id, const void* data, uint64_t length);
    // Each colour component becomes one byte: component × 255, truncated.
    void sendChat(const std::string& text, glm::vec3 color);
    static std::array<uint8_t, 3> chatColorBytes(glm::vec3 color);
    void sendCreateEntityMessage(std::shared_ptr<Entity> entity);
    // The CreateEntity payload: id, type, then the entity's state.
    static Bytes createEntityPayload(Entity& entity);
    void sendDeleteEntityMessage(uint64_t id);
    void sendTimeOfDay(uint32_t time);
    // The records go out in frames of at most Protocol::maxServerPayload.
    void sendBlockUpdates(const std::vector<Protocol::BlockUpdate>& updates);
    // Compressed later, on the sender thread.
    void sendChunkData(const Protocol::ChunkDataPayload& payload);
    // A loaded chunk's cells as they are when the sender gets to it: the
    // sender thread copies and compresses them, so the thread that queues the
    // chunk pays for neither. Edits queued after this frame still follow it,
    // so the peer never ends up with cells older than its last update.
    void sendChunk(std::shared_ptr<const Chunk> chunk);

    // Stops the sender, shuts the socket down (a write blocked on a peer that
    // reads nothing fails at once) and joins the thread. Not from the sender
    // thread; once only.
    void disconnect();

    // While held, sends only collect: the thread that holds a whole pass of
    // sends (the server's world thread, for a tick) wakes the sender once at
    // release instead of once per frame.
    void hold() { held.store(true); }
    void release();

    bool isConnected() const { return connected.load(); }
    uint64_t backlogBytes() const { return backlog.load(); }
    // Chunks queued and not yet compressed.
    uint64_t chunksQueued() const { return queuedChunks.load(); }

private:
    // What waits to be written, in order: runs of ready bytes, frames
    // shared with other connections, and chunk payloads (or chunks) still
    // to be compressed.
    struct Segment {
        Bytes bytes;
        std::unique_ptr<Protocol::ChunkDataPayload> chunk;
        std::shared_ptr<const Chunk> liveChunk;
        std::shared_ptr<const Bytes> shared;

        // Frames may be appended to `bytes` of the last segment only.
        bool isOwnBytes() const { return !chunk && !liveChunk && !shared; }
        bool holdsChunk() const { return chunk || liveChunk; }
    };

    // Queues a chunk or shared segment behind what is pending.
    void queueSegment(Segment segment, uint64_t size);
    void queueChunk(Segment segment);

    // Appends a frame (header, then the payload parts) to the pending bytes.
    void queueFrame(uint32_t type, const uint8_t* head, size_t headLength, const uint8_t* body, size_t bodyLength);
    void queueUnframed(const uint8_t* bytes, size_t length);
    // Reserves room in the backlog, under the mutex; false (and the
    // connection given up) when it is full or the connection has ended.
    bool admit(uint64_t bytes);
    void fail();
    // The sender's end after a failed write: fail, and forget what is queued.
    void failWriting(int error);
    // Drops the pending bytes and their backlog; under the mutex.
    void forgetPending();
    void threadMain();
    bool writeAll(const Bytes& bytes);

    std::shared_ptr<Socket> socket;
    std::atomic<bool> connected{true};
    std::atomic<bool> running{true};
    std::atomic<bool> disconnected{false};
    std::atomic<bool> held{false};
    std::atomic<uint64_t> backlog{0};
    std::atomic<uint64_t> queuedChunks{0};
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Segment> pending;  // guarded by mutex
    std::thread sender;
};
