// The socket functions and the Messenger on real sockets: the bytes each
// send puts on the wire, and how a broken or stalled peer is handled.
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "Core/Log.h"
#include "Core/Serial.h"
#include "Net/Messenger.h"
#include "World/Chunk.h"
#include "World/ChunkTree.h"
#include "NetFixtures.h"
#include "TestSupport.h"

namespace {

using Protocol::MessageType;

Bytes bytesOf(const Protocol::Frame& frame) {
    Bytes out(8);
    Protocol::encodeFrameHeader(out.data(), {frame.type, uint32_t(frame.payload.size())});
    out.insert(out.end(), frame.payload.begin(), frame.payload.end());
    return out;
}

// A sender with a small socket buffer and far more queued than the buffers
// hold: it soon waits in a write that a peer reading nothing never finishes.
std::shared_ptr<Messenger> stuckSender(const std::shared_ptr<Socket>& ours) {
    int small = 4096;
    setsockopt(ours->handle(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    auto messenger = std::make_shared<Messenger>(ours);
    Bytes big(60000, 1);
    for (int i = 0; i < 50; ++i) messenger->sendRaw(MessageType::Chat, big.data(), uint32_t(big.size()));
    return messenger;
}

// Sends small frames to a peer that went away until the sender notices
// (bounded).
void sendUntilCut(Messenger& messenger) {
    for (int i = 0; i < 100 && messenger.isConnected(); ++i) {
        messenger.sendEmpty(MessageType::TimeOfDay);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST(SocketThreads, ReadsAndWritesExactCountsAndFailOnCloseOrSilence) {
    auto [a, b] = test::socketPair();
    EXPECT_TRUE(readSocket(a->handle(), nullptr, 0));
    EXPECT_TRUE(writeSocket(a->handle(), nullptr, 0));
    std::thread writer([&b] {
        for (char c : std::string("hello")) {
            writeSocket(b->handle(), &c, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    char text[5];
    EXPECT_TRUE(readSocket(a->handle(), text, 5));
    writer.join();
    EXPECT_EQ(std::string(text, 5), "hello");

    // Silence for 3 seconds fails a read; so does a closed peer.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(readSocket(a->handle(), text, 1));
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 2.9);
    EXPECT_LT(waited, 4.5);
    b->shutdown();
    EXPECT_FALSE(readSocket(a->handle(), text, 1));
    // A deadline already passed fails at once.
    EXPECT_FALSE(readSocket(a->handle(), text, 1, NetClock::now()));
}

// The reading-ahead source hands out every frame whole and in order however
// the bytes arrive: many frames in one write, a frame larger than its buffer
// in pieces, a frame one byte at a time; a closed peer then fails the read.
TEST(SocketThreads, BufferedSourceLosesNoByteHoweverTheBytesArrive) {
    auto [a, b] = test::socketPair();
    std::vector<Protocol::Frame> sent;
    for (uint32_t i = 0; i < 50; ++i) sent.push_back({i % 7, Bytes(i, uint8_t(i))});
    Protocol::Frame large{3, Bytes(100 * 1024)};
    for (size_t i = 0; i < large.payload.size(); ++i) large.payload[i] = uint8_t(i * 31);
    sent.push_back(large);
    sent.push_back({5, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}});
    std::thread writer([&sent, b = b] {
        Bytes burst;
        for (size_t i = 0; i < 50; ++i) {
            const Bytes bytes = bytesOf(sent[i]);
            burst.insert(burst.end(), bytes.begin(), bytes.end());
        }
        writeSocket(b->handle(), reinterpret_cast<const char*>(burst.data()), uint32_t(burst.size()));
        const Bytes big = bytesOf(sent[50]);
        for (size_t at = 0; at < big.size(); at += 30000) {
            const size_t n = std::min<size_t>(30000, big.size() - at);
            writeSocket(b->handle(), reinterpret_cast<const char*>(big.data() + at), uint32_t(n));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (uint8_t byte : bytesOf(sent[51])) {
            writeSocket(b->handle(), reinterpret_cast<const char*>(&byte), 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const Protocol::ByteSource read = Protocol::bufferedSocketSource(a->handle());
    for (size_t i = 0; i < sent.size(); ++i) {
        Protocol::Frame frame;
        ASSERT_EQ(Protocol::readFrame(read, Protocol::maxPayloadFromServer, frame), Protocol::FrameReadResult::Ok) << i;
        EXPECT_EQ(frame.type, sent[i].type) << i;
        EXPECT_EQ(frame.payload, sent[i].payload) << i;
    }
    writer.join();
    b->shutdown();
    Protocol::Frame frame;
    EXPECT_EQ(Protocol::readFrame(read, Protocol::maxPayloadFromServer, frame), Protocol::FrameReadResult::Failed);
}

TEST(SocketThreads, ListenerTakesIPv4AndIPv6ByNameAndNumber) {
    std::string error;
    SocketHandle listener = openListener(0, 16, error);
    ASSERT_NE(listener, invalidSocket) << error;
    const uint16_t port = boundPort(listener);
    for (const char* host : {"127.0.0.1", "localhost", "::1"}) {
        SocketHandle client = connectToHost(host, port);
        ASSERT_NE(client, invalidSocket) << host;
        SocketHandle accepted = invalidSocket;
        for (int i = 0; i < 300 && accepted == invalidSocket; ++i) {
            accepted = acceptConnection(listener);
            if (accepted == invalidSocket) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_NE(accepted, invalidSocket) << host;
        EXPECT_TRUE(writeSocket(client, "x", 1));
        char c = 0;
        EXPECT_TRUE(readSocket(accepted, &c, 1));
        EXPECT_EQ(c, 'x');
        closeSocket(client);
        closeSocket(accepted);
    }
    // The port is taken now.
    EXPECT_EQ(openListener(port, 16, error), invalidSocket);
    EXPECT_EQ(error, "Failed to bind to server port " + std::to_string(port));
    closeSocket(listener);
}

TEST(MessengerThreads, FramesOnTheWire) {
    auto [ours, theirs] = test::socketPair();
    auto messenger = std::make_shared<Messenger>(ours);
    messenger->sendEmpty(MessageType::Logout);
    Bytes body(64, 0x5a);
    messenger->sendEntityMessage(7, body.data(), body.size());
    messenger->sendChat("hi", {0.8f, 0.0f, 0.0f});
    messenger->sendChunkRequest(-16, 32, 48);
    Protocol::ChunkDataPayload chunk;
    chunk.x = 16;
    chunk.ids[5] = 3;
    chunk.metas[4095] = 9;
    messenger->sendChunkData(chunk);

    EXPECT_EQ(bytesOf(*test::nextFrame(*theirs)), (Bytes{4, 0, 0, 0, 0, 0, 0, 0}));
    auto entity = test::nextFrame(*theirs);
    EXPECT_EQ(entity->type, 5u);
    Bytes expected = serialize(uint64_t(7));
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(entity->payload, expected);
    EXPECT_EQ(bytesOf(*test::nextFrame(*theirs)), (Bytes{9, 0, 0, 0, 5, 0, 0, 0, 204, 0, 0, 'h', 'i'}));
    EXPECT_EQ(test::nextFrame(*theirs)->payload, serialize(int32_t(-16), int32_t(32), int32_t(48)));
    auto data = test::nextFrame(*theirs);
    EXPECT_EQ(data->type, 2u);
    EXPECT_LT(data->payload.size(), Protocol::ChunkDataPayload::byteSize);
    Protocol::ChunkDataPayload inflated;
    int result = 0;
    uint64_t length = 0;
    ASSERT_TRUE(Protocol::inflateChunkData(data->payload.data(), data->payload.size(), inflated, result, length));
    EXPECT_EQ(inflated.x, 16);
    EXPECT_EQ(inflated.ids[5], 3);
    EXPECT_EQ(inflated.metas[4095], 9);
    messenger->disconnect();
}

// A chunk handed over as it is goes out with the cells it has when the
// sender gets to it, in its place among the frames.
TEST(MessengerThreads, ALiveChunkGoesOutWithItsCellsWhenSent) {
    auto [ours, theirs] = test::socketPair();
    auto messenger = std::make_shared<Messenger>(ours);
    auto chunk = std::make_shared<Chunk>(std::weak_ptr<ChunkTree>(), 16, -32, 48);
    // While held, nothing queued is written.
    messenger->hold();
    messenger->sendChunk(chunk);
    messenger->sendChat("after", {1.0f, 1.0f, 1.0f});
    chunk->at(1, 2, 3) = 7;
    chunk->meta(15, 15, 15) = 4;
    messenger->release();

    auto data = test::nextFrame(*theirs);
    ASSERT_EQ(data->type, uint32_t(MessageType::ChunkData));
    Protocol::ChunkDataPayload inflated;
    int result = 0;
    uint64_t length = 0;
    ASSERT_TRUE(Protocol::inflateChunkData(data->payload.data(), data->payload.size(), inflated, result, length));
    EXPECT_EQ(glm::ivec3(inflated.x, inflated.y, inflated.z), glm::ivec3(16, -32, 48));
    EXPECT_EQ(inflated.ids[Chunk::cellIndex(1, 2, 3)], 7);
    EXPECT_EQ(inflated.metas[Chunk::cellIndex(15, 15, 15)], 4);
    EXPECT_EQ(test::nextFrame(*theirs)->type, uint32_t(MessageType::Chat));
    messenger->disconnect();
}

TEST(MessengerThreads, AFailedWriteEndsTheConnectionForGood) {
    auto [ours, theirs] = test::socketPair();
    auto messenger = std::make_shared<Messenger>(ours);
    theirs.reset();  // the peer is gone
    sendUntilCut(*messenger);
    EXPECT_FALSE(messenger->isConnected());
    messenger->sendEmpty(MessageType::TimeOfDay);  // dropped, not queued
    EXPECT_EQ(messenger->backlogBytes(), 0u);
    messenger->disconnect();
}

TEST(MessengerThreads, DisconnectDoesNotWaitForAPeerThatReadsNothing) {
    auto [ours, theirs] = test::socketPair();
    auto messenger = stuckSender(ours);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the sender is now stuck in a write
    const auto start = std::chrono::steady_clock::now();
    messenger->disconnect();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
}

TEST(MessengerThreads, ABacklogBeyondTheCapCutsThePeerOff) {
    auto [ours, theirs] = test::socketPair();
    auto messenger = std::make_shared<Messenger>(ours);
    Bytes big(1 << 20, 1);
    for (int i = 0; i < 100 && messenger->isConnected(); ++i) {
        messenger->sendRaw(MessageType::Chat, big.data(), uint32_t(big.size()));
    }
    EXPECT_FALSE(messenger->isConnected());
    messenger->disconnect();
}

// A peer on a slow link that reads steadily is waited for however large
// the system made the send buffer; one that stops reading is cut off.
TEST(MessengerThreads, ASteadySlowReaderStaysConnectedAndOneThatStopsIsCutOff) {
    struct Case {
        const char* name;
        size_t bytesPerRead;
        int everyMs;
        bool staysConnected;
    };
    const Case cases[] = {
        // On the loopback the peer's window opens 64 KB at a time, so the
        // sender sees progress about once a second here.
        {"steady, 64 KB/s", 16384, 250, true},
        {"stopped", 0, 100, false},
    };
    for (const Case& c : cases) {
        auto [ours, theirs] = test::loopbackConnection();
        ASSERT_TRUE(ours && theirs);
        // A send buffer of the size the system grows a fast connection's to
        // (forcing it takes privileges; without them it stays smaller, which
        // the steady reader passes either way).
        int big = 1 << 20;
        if (setsockopt(ours->handle(), SOL_SOCKET, SO_SNDBUFFORCE, &big, sizeof big) != 0) {
            setsockopt(ours->handle(), SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
        }
        auto messenger = std::make_shared<Messenger>(ours);
        // Far more than the buffers hold (and under the backlog's cap),
        // queued while the peer already reads: on a slow machine the queueing
        // alone may take longer than the sender's limit.
        std::thread queueing([messenger] {
            Bytes frame(60000, 1);
            for (int i = 0; i < 600; ++i) messenger->sendRaw(MessageType::Chat, frame.data(), uint32_t(frame.size()));
        });
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::vector<char> buffer(c.bytesPerRead);
        size_t taken = 0;
        while (std::chrono::steady_clock::now() < end && messenger->isConnected()) {
            const ssize_t n = buffer.empty() ? 0 : ::recv(theirs->handle(), buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n > 0) taken += size_t(n);
            std::this_thread::sleep_for(std::chrono::milliseconds(c.everyMs));
        }
        queueing.join();
        EXPECT_EQ(messenger->isConnected(), c.staysConnected) << c.name << " after " << taken << " bytes";
        messenger->disconnect();
    }
}

// The sender says once why it ended a connection, and only when it was the
// one to find it broken.
class MessengerThreadsLog : public test::InTempDir {
protected:
    void SetUp() override {
        test::InTempDir::SetUp();
        Log::init();
    }
    void TearDown() override {
        Log::close();
        test::InTempDir::TearDown();
    }
    static size_t count(const std::string& text, const std::string& line) {
        size_t n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
        return n;
    }
};

TEST_F(MessengerThreadsLog, TheSenderSaysWhyItEndedAConnection) {
    const std::string stalled = "[WARN] A connection took none of its messages for 3 seconds; it is closed.";
    const std::string lost = "[INFO] A connection was lost while sending to it: ";
    {
        // A peer that reads nothing: the write's time limit.
        auto [ours, theirs] = test::socketPair();
        auto messenger = stuckSender(ours);
        for (int i = 0; i < 100 && messenger->isConnected(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_FALSE(messenger->isConnected());
        messenger->disconnect();
    }
    {
        // A peer that went away.
        auto [ours, theirs] = test::socketPair();
        auto messenger = std::make_shared<Messenger>(ours);
        theirs.reset();
        sendUntilCut(*messenger);
        EXPECT_FALSE(messenger->isConnected());
        messenger->disconnect();
    }
    {
        // Our own disconnect while the sender is stuck: nothing to report.
        auto [ours, theirs] = test::socketPair();
        auto messenger = stuckSender(ours);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        messenger->disconnect();
    }
    const std::string log = test::readFile("kettlebrim-client.log");
    EXPECT_EQ(count(log, stalled), 1u) << log;
    EXPECT_EQ(count(log, lost), 1u) << log;
}

class MessengerDeathTest : public test::InTempDir {};

TEST_F(MessengerDeathTest, DestroyedWithoutDisconnectIsAResourceLeak) {
    EXPECT_DEATH(
        {
            Log::init();
            auto sockets = test::socketPair();
            Messenger messenger(sockets.first);
        },
        "");
    EXPECT_NE(test::readFile("kettlebrim-client.log")
                  .find("[CRASH] Messenger deleted while still connected! This is a resource leak!"),
              std::string::npos);
}

}  // namespace
