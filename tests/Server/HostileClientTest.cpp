// Clients that break the rules: each case must leave the server running and
// the honest client served.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <set>
#include <atomic>
#include <thread>

#include "Net/ClientConnection.h"
#include "Net/Messenger.h"
#include "Net/ServerLoop.h"
#include "NetTestSupport.h"
#include "ServerProcess.h"
#include "TestSupport.h"

namespace {

using Protocol::MessageType;

class HostileClients : public test::InTempDir {
protected:
    void SetUp() override {
        test::InTempDir::SetUp();
        server.configure("viewDistance=2");
        server.writeWorld(7);
        server.addUser("alice", "pw", false);
        server.addUser("mallory", "pw", false);
        ASSERT_TRUE(server.start());
        LoginResult result;
        alice = test::logInAs("alice", "pw", result);
        ASSERT_TRUE(alice);
        ASSERT_TRUE(served());
    }
    void TearDown() override {
        alice.reset();
        if (server.running()) {
            EXPECT_EQ(server.stop(), 0);
        }
        test::InTempDir::TearDown();
    }

    // The server still sends alice her states and still answers probes. A
    // server working through a flood of connections may answer a probe late:
    // probes are retried for a while, as a person would.
    bool served() {
        alice->clear();
        if (!alice->waitFor([](const auto& r) { return r.ownStates >= 5; }, 10)) return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!probeServer(testHost, serverPort).answered) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return !alice->snapshot().disconnected;
    }

    // The server may not yet have seen the previous mallory's connection
    // close (a duplicate log-in is refused), so the log-in is retried a while.
    std::unique_ptr<HeadlessClient> mallory() {
        LoginResult result;
        std::unique_ptr<HeadlessClient> client;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!(client = test::logInAs("mallory", "pw", result)) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_TRUE(client);
        if (client) client->waitFor([](const auto& r) { return r.ownStates > 0; }, 10);
        return client;
    }

    test::TempDir serverDir;
    ServerProcess server{serverDir.path()};
    std::unique_ptr<HeadlessClient> alice;
};

TEST_F(HostileClients, FramesOfEveryTypeAndLength) {
    const std::vector<uint32_t> types = {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 0x7fffffff, 0xffffffff};
    for (uint32_t length : {0u, 1u, 11u, 13u, 100u, 65536u}) {
        auto client = mallory();
        ASSERT_TRUE(client);
        Bytes payload(length, 0xab);
        for (uint32_t type : types) client->sender().sendRaw(MessageType(type), payload.data(), length);
        EXPECT_TRUE(served()) << length;
    }
    // Entity messages of every player message type and many lengths, to its own player.
    {
        auto client = mallory();
        ASSERT_TRUE(client);
        for (uint32_t type = 0; type < 13; ++type) {
            for (uint32_t length : {0u, 3u, 4u, 5u, 8u, 9u, 12u, 13u, 28u, 32u, 63u, 64u, 65u, 200u}) {
                Bytes message(length, 0xff);
                if (length >= 4) serializeInto(message, type), message.erase(message.begin() + 4, message.begin() + 8);
                client->sendPlayerMessage(message);
            }
        }
        EXPECT_TRUE(served());
    }
    // Lengths beyond the cap close that connection before anything is allocated.
    for (uint32_t length : {65537u, 0x7fffffffu, 0xffffffffu}) {
        auto client = mallory();
        ASSERT_TRUE(client);
        uint8_t header[8];
        Protocol::encodeFrameHeader(header, {uint32_t(MessageType::EntityMessage), length});
        client->sender().sendUnframed(Bytes(header, header + 8));
        EXPECT_TRUE(client->waitFor([](const auto& r) { return r.disconnected; }, 10)) << length;
        EXPECT_TRUE(served());
    }
    alice.reset();
    EXPECT_EQ(server.stop(), 0);
    EXPECT_NE(server.log().find("User 'mallory' sent an oversized frame and has been disconnected."),
              std::string::npos);
}

TEST_F(HostileClients, NonFiniteHugeAndTooFastMovesAreRefused) {
    auto client = mallory();
    ASSERT_TRUE(client);
    const PlayerStateMessage honest = *client->snapshot().ownState;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    auto with = [&](auto change) {
        PlayerStateMessage message = honest;
        change(message);
        return message;
    };
    const std::vector<PlayerStateMessage> bad = {
        with([&](auto& m) { m.yaw = 1e30f; }),
        with([&](auto& m) { m.yaw = -inf; }),
        with([&](auto& m) { m.pitch = nan; }),
        with([&](auto& m) { m.velocity.x = 1e30f; }),
        with([&](auto& m) { m.position.z = double(nan); }),
        with([&](auto& m) { m.position.x = 1e300; }),
        with([&](auto& m) { m.position.x += 100; }),  // a teleport without the permission
    };
    for (const PlayerStateMessage& message : bad) client->sendState(message);
    // A use request with a NaN direction and one from far away.
    client->sendPlayerMessage(serialize(uint32_t(0), 0.0f, 0.0f, 0.0f, nan, 0.0f, -1.0f));
    client->sendPlayerMessage(serialize(uint32_t(0), 1e30f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f));
    EXPECT_TRUE(served());
    client->clear();
    // The teleport was answered with a correction, which the client takes;
    // then the states it gets are plain again (a few round trips, however
    // slow the machine).
    EXPECT_TRUE(client->waitFor(
        [](const auto& r) {
            return r.ownStates > 5 && r.ownState && (r.ownState->controlFlags & ControlFlag::ResyncPending) == 0;
        },
        10));
    const PlayerStateMessage now = *client->snapshot().ownState;
    EXPECT_LT(glm::length(now.position - honest.position), 3.0);
    EXPECT_TRUE(std::isfinite(now.yaw) && std::abs(now.yaw) < 7.0f);
}

TEST_F(HostileClients, ChunkRequestsBeyondAnyViewAreRefusedAndTheRestServedAtABoundedRate) {
    auto client = mallory();
    ASSERT_TRUE(client);
    const glm::dvec3 at = client->snapshot().ownState->position;
    client->clear();
    client->sender().sendChunkRequest(1 << 30, 1 << 30, 1 << 30);
    client->sender().sendChunkRequest(INT32_MIN, INT32_MAX, 0);
    // Beyond the server's view distance but within a client's.
    client->sender().sendChunkRequest(int(at.x) + 16 * 40, int(at.y), int(at.z));
    client->sender().sendChunkRequest(int(at.x), int(at.y), int(at.z));
    auto answered = [](const auto& r) { return r.chunks.size() >= 2 && r.protocolErrors.size() >= 2; };
    ASSERT_TRUE(client->waitFor(answered, 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto received = client->snapshot();
    ASSERT_EQ(received.chunks.size(), 2u);
    EXPECT_EQ(received.protocolErrors.size(), 2u);
    std::set<int> xs{received.chunks[0].x, received.chunks[1].x};
    EXPECT_EQ(xs, (std::set<int>{int(at.x) & ~15, (int(at.x) + 16 * 40) & ~15}));

    // A flood of requests in view is served over many ticks, and the others
    // are served meanwhile.
    for (int i = 0; i < 20000; ++i) client->sender().sendChunkRequest(int(at.x), int(at.y), int(at.z));
    EXPECT_TRUE(served());
}

TEST_F(HostileClients, SlowSilentAndVanishingConnections) {
    // Half a greeting, then silence; a greeting trickled byte by byte.
    auto silent = test::rawConnect();
    test::sendBytes(*silent, {'K', 'T'});
    std::atomic<bool> trickleCut{false};
    std::thread trickle([&trickleCut] {
        auto socket = test::rawConnect();
        Bytes request = test::greeting(1);
        request.insert(request.end(), {2, 20, 4, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'});
        for (uint8_t byte : request) {
            if (!writeSocket(socket->handle(), reinterpret_cast<const char*>(&byte), 1)) {
                trickleCut.store(true);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        }
    });
    // A logged-in client that reads nothing but keeps asking for chunks.
    LoginResult result = logIn(testHost, serverPort, PasswordAuthenticator("mallory", "pw"));
    ASSERT_EQ(result.status, LoginResult::Status::LoggedIn);
    auto deaf = result.connection->socket;
    PlayerStateMessage state;
    deserialize(result.connection->playerState.data(), 24, state.position.x, state.position.y, state.position.z);
    Bytes requests;
    for (int i = 0; i < 400; ++i) {
        uint8_t header[8];
        Protocol::encodeFrameHeader(header, {uint32_t(MessageType::ChunkRequest), 12});
        requests.insert(requests.end(), header, header + 8);
        serializeInto(requests, int32_t(state.position.x), int32_t(state.position.y), int32_t(state.position.z));
    }
    uint8_t* keepAlive = requests.data();
    alice->clear();
    const auto start = std::chrono::steady_clock::now();
    bool dropped = false;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20) && !dropped) {
        dropped = !writeSocket(deaf->handle(), reinterpret_cast<char*>(keepAlive), uint32_t(requests.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(dropped);
    // Alice got her states all along: the world thread never waited on mallory.
    EXPECT_GT(double(alice->snapshot().ownStates), seconds * 62.5 * 0.15);
    EXPECT_TRUE(test::readUntilClosed(*silent, 10).empty());
    trickle.join();
    EXPECT_TRUE(trickleCut.load());

    // Many connections opened and dropped at once.
    std::vector<std::shared_ptr<Socket>> sockets;
    for (int i = 0; i < 500; ++i) {
        auto socket = test::rawConnect();
        if (!socket) continue;
        if (i % 3 == 1) test::sendBytes(*socket, test::greeting(1));
        if (i % 3 == 2) test::sendBytes(*socket, {'K', 'T', 'B', 'M'});
        sockets.push_back(socket);
        if (sockets.size() == 50) sockets.clear();
    }
    sockets.clear();
    EXPECT_TRUE(served());
}

}  // namespace
