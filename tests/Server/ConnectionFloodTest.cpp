// A flood of connections from one address that send nothing or trickle must
// not keep anybody else out, and a crowd of honest clients connecting at once
// is served whole. Loopback has many addresses: the flood comes from
// 127.0.0.2, everybody else from 127.0.0.1.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Net/ClientConnection.h"
#include "Net/ServerLoop.h"
#include "NetTestSupport.h"
#include "ServerProcess.h"
#include "TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// `count` connections from 127.0.0.2, every other one silent, the rest
// trickling a greeting and then junk, a byte a second each. A connection the
// server closes is opened again at once, as a persistent attacker would.
class Flood {
public:
    explicit Flood(int count) : sockets(size_t(count)), thread([this] { run(); }) {}
    ~Flood() {
        stop.store(true);
        thread.join();
    }
    bool waitUntilOpen(double seconds) {
        const auto start = Clock::now();
        while (!open.load() && secondsSince(start) < seconds) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return open.load();
    }
    int reopened() const { return reopens.load(); }

private:
    void run() {
        const Bytes trickle = test::greeting(1);
        std::vector<size_t> sent(sockets.size(), 0);
        auto lastTrickle = Clock::now();
        while (!stop.load()) {
            const bool trickleNow = secondsSince(lastTrickle) >= 1.0;
            if (trickleNow) lastTrickle = Clock::now();
            for (size_t i = 0; i < sockets.size() && !stop.load(); ++i) {
                if (sockets[i] && test::closedByPeer(*sockets[i])) {
                    sockets[i].reset();
                    reopens.fetch_add(1);
                }
                if (!sockets[i]) {
                    sockets[i] = test::connectFrom("127.0.0.2");
                    sent[i] = 0;
                    continue;
                }
                if (i % 2 == 1 && trickleNow) {
                    const uint8_t byte = sent[i] < trickle.size() ? trickle[sent[i]] : uint8_t(7);
                    ::send(sockets[i]->handle(), &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                    ++sent[i];
                }
            }
            if (std::all_of(sockets.begin(), sockets.end(), [](auto& s) { return s != nullptr; })) open.store(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    std::vector<std::shared_ptr<Socket>> sockets;
    std::atomic<bool> stop{false};
    std::atomic<bool> open{false};
    std::atomic<int> reopens{0};
    std::thread thread;
};

// `count` information probes from 127.0.0.1 that connect at once: how many
// got the whole 40-byte answer.
int probeAtOnce(int count) {
    std::vector<std::shared_ptr<Socket>> sockets;
    for (int i = 0; i < count; ++i) {
        if (auto socket = test::connectFrom(testHost)) sockets.push_back(socket);
    }
    const Bytes greeting = test::greeting(0);
    for (auto& socket : sockets) test::sendBytes(*socket, greeting);
    int answered = 0;
    const auto deadline = NetClock::now() + std::chrono::seconds(10);
    for (auto& socket : sockets) {
        char reply[40];
        if (readSocket(socket->handle(), reply, sizeof reply, deadline) && reply[7] == 0) ++answered;
    }
    return answered;
}

class ConnectionFlood : public test::InTempDir {
protected:
    void SetUp() override {
        test::InTempDir::SetUp();
        test::raiseDescriptorLimit(4096);
        server.writeWorld(7);
        server.addUser("alice", "pw", false);
        ASSERT_TRUE(server.start());
    }
    void TearDown() override {
        if (server.running()) {
            EXPECT_EQ(server.stop(), 0);
        }
        test::InTempDir::TearDown();
    }

    test::TempDir serverDir;
    ServerProcess server{serverDir.path()};
};

TEST_F(ConnectionFlood, SilentAndTricklingConnectionsFromOneAddressKeepNobodyElseOut) {
    Flood flood(500);
    ASSERT_TRUE(flood.waitUntilOpen(30));
    // Over more than one whole handshake deadline, so that the flood's
    // connections run out, are closed and come back meanwhile.
    const auto start = Clock::now();
    for (int round = 0; secondsSince(start) < 12; ++round) {
        SCOPED_TRACE(round);
        const auto probeStart = Clock::now();
        ProbeResult probe = probeServer(testHost, serverPort);
        EXPECT_TRUE(probe.answered);
        EXPECT_LT(secondsSince(probeStart), 2.0);
        if (round == 1) {
            const auto loginStart = Clock::now();
            LoginResult result;
            auto alice = test::logInAs("alice", "pw", result);
            EXPECT_TRUE(alice) << result.message;
            EXPECT_LT(secondsSince(loginStart), 5.0);
            if (alice) {
                EXPECT_TRUE(alice->waitFor([](const auto& r) { return r.ownStates > 0; }, 10));
            }
        }
        if (round == 2) {
            EXPECT_EQ(probeAtOnce(200), 200);
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    // The flood was served its deadlines: its connections were closed.
    EXPECT_GT(flood.reopened(), 0);
}

TEST_F(ConnectionFlood, AHonestCrowdConnectingAtOnceIsAnsweredWhole) { EXPECT_EQ(probeAtOnce(200), 200); }

}  // namespace
