#pragma once
// The sender of one connection after the log-in. Any thread may call the
// send operations: each copies what it needs into a job and returns at once;
// the Messenger's own thread runs the jobs in order and is the only writer
// of the socket, so no game or world thread ever waits on a slow peer.
//
// The first failed write ends the connection for good: later sends are
// dropped, and the socket is shut down so the reading side notices. A peer
// that stops reading while sends keep coming is cut off the same way once
// its backlog passes maxBacklogBytes, so it cannot make the sender hoard
// memory.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include <glm/vec3.hpp>

#include "Core/CommandQueue.h"
#include "Net/Protocol.h"

class Entity;
class Socket;

class Messenger {
public:
    static constexpr uint64_t maxBacklogBytes = 64ull * 1024 * 1024;

    // Takes the socket and starts the sender thread.
    explicit Messenger(std::shared_ptr<Socket> socket);
    // disconnect() must have been called.
    ~Messenger();
    Messenger(const Messenger&) = delete;
    Messenger& operator=(const Messenger&) = delete;

    void sendRaw(Protocol::MessageType type, const void* data, uint32_t length);
    // A payload built once and sent to many connections without copies.
    void sendShared(Protocol::MessageType type, std::shared_ptr<const Bytes> payload);
    // Bytes without a frame header (the log-in reply and payload), ahead of
    // every frame queued after them.
    void sendUnframed(Bytes bytes);
    void sendEmpty(Protocol::MessageType type) { sendRaw(type, nullptr, 0); }
    void sendChunkRequest(int32_t x, int32_t y, int32_t z);
    void sendProtocolError(std::string text);
    void sendEntityMessage(uint64_t id, const void* data, uint64_t length);
    // Each colour component becomes one byte: component × 255, truncated.
    void sendChat(const std::string& text, glm::vec3 color);
    void sendCreateEntityMessage(std::shared_ptr<Entity> entity);
    void sendDeleteEntityMessage(uint64_t id);
    void sendTimeOfDay(uint32_t time);
    // The records go out in frames of at most Protocol::maxServerPayload.
    void sendBlockUpdates(const std::vector<Protocol::BlockUpdate>& updates);
    // Compressed later, on the sender thread.
    void sendChunkData(const Protocol::ChunkDataPayload& payload);

    // Stops the sender, shuts the socket down (a write blocked on a peer that
    // reads nothing fails at once) and joins the thread. Not from the sender
    // thread; once only.
    void disconnect();

    bool isConnected() const { return connected.load(); }
    uint64_t backlogBytes() const { return backlog.load(); }

private:
    using Job = CommandQueue<int>::Job;
    void queue(uint64_t bytes, std::function<bool()> write);
    bool writeFrame(uint32_t type, const uint8_t* payload, uint32_t length);
    void fail();
    void threadMain();

    std::shared_ptr<Socket> socket;
    std::atomic<bool> connected{true};
    std::atomic<bool> disconnected{false};
    std::atomic<uint64_t> backlog{0};
    CommandQueue<int> jobs;
    std::thread sender;
};
