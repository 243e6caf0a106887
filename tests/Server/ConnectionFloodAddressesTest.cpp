// Floods from many addresses, and from the players' own address, against the
// real server: silent connections delay nobody and hold no thread, threads
// stay within their bound and a thread that cannot start refuses one log-in
// and nothing more, threads started for a flood end after it, neither a few
// addresses nor one connection from each of many can fill the connection
// cap, password checks in vain from many addresses (wrong passwords,
// registrations, an account already playing) do not keep an honest log-in
// waiting, and a log-in waiting behind its own address's flood is answered.
// Loopback has all of 127/8: each address is a source bound before connect.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "FloodClients.h"
#include "Net/ClientConnection.h"
#include "Net/ConnectionWatcher.h"
#include "Net/Greeting.h"
#include "Net/ServerLoop.h"
#include "NetTestSupport.h"
#include "PidsCgroup.h"
#include "ServerProcess.h"
#include "TestSupport.h"

namespace {

using Clock = test::FloodClock;
using test::logInAnsweredFrom;
using test::loopback;
using test::occurrences;
using test::passwordLogin;
using test::registration;
using test::RequestFlood;
using test::secondsSince;
using test::SilentFlood;
using test::waitForAnswers;

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int threadsOf(pid_t pid) {
    std::istringstream status(readText("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    }
    return -1;
}

// `each` connections from every source that send nothing.
std::vector<std::shared_ptr<Socket>> openSilent(const std::vector<std::string>& sources, int each) {
    std::vector<std::shared_ptr<Socket>> sockets;
    for (const std::string& source : sources) {
        for (int i = 0; i < each; ++i) {
            if (auto socket = test::connectFrom(source.c_str())) sockets.push_back(socket);
        }
    }
    return sockets;
}

// An information probe from a source: the seconds until the whole answer,
// or a negative number when none came within `limit`.
double probeFrom(const std::string& source, double limit = 5) {
    const auto start = Clock::now();
    auto socket = test::connectFrom(source.c_str());
    if (!socket) return -1;
    test::sendBytes(*socket, test::greeting(0));
    char reply[40];
    const auto deadline = NetClock::now() + std::chrono::milliseconds(int(limit * 1000));
    if (!readSocket(socket->handle(), reply, sizeof reply, deadline)) return -1;
    if (reply[7] != 0 || std::memcmp(reply + 8, "HELLO WORLD", 11) != 0) return -1;
    return secondsSince(start);
}

using test::PidsCgroup;

// `addresses` sources from 127.0.3.1 on, each keeping `each` wrong-password
// log-ins for "admin" going.
class PasswordFlood : public RequestFlood {
public:
    PasswordFlood(int addresses, int each)
        : RequestFlood(3, addresses, each, [](int, int) { return passwordLogin("admin", "not the password"); }) {}
};

class ConnectionFloodAddresses : public test::InTempDir {
protected:
    void SetUp() override {
        test::InTempDir::SetUp();
        test::raiseDescriptorLimit(8192);
        server.writeWorld(7);
        server.addUser("alice", "pw", false);
        server.addUser("bob", "pw", false);
        server.addUser("carol", "pw", false);
        server.addUser("admin", "secret", true);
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

TEST_F(ConnectionFloodAddresses, SilentConnectionsDelayNobodyFromTheirOwnAddress) {
    server.addUser("dave", "pw", false);
    ASSERT_TRUE(server.start());
    // Waiting behind even one silent connection means being answered only
    // once the server has given it up at its greeting deadline, and the
    // silent connections, opened together, reach it together. So a probe
    // and a log-in that delay for nobody are answered while the server still
    // holds every one of them. How long they take says nothing here: on a
    // busy machine a log-in alone can take most of that deadline. A log-in
    // slowed past it proves nothing either way, so the round is tried again
    // with new connections and another player; a server that makes them wait
    // fails every round.
    std::string rounds;
    bool answeredWhileHeld = false;
    for (const char* name : {"alice", "carol", "dave"}) {
        SCOPED_TRACE(name);
        const auto silent = openSilent({testHost}, 200);
        ASSERT_EQ(silent.size(), 200u);
        const double probe = probeFrom(testHost);
        uint8_t code = 0;
        const double took = logInAnsweredFrom(testHost, name, "pw", 9, &code);
        const auto given = std::count_if(silent.begin(), silent.end(), [](const auto& socket) {
            return test::closedByPeer(*socket);
        });
        ASSERT_GE(probe, 0) << "the probe was not answered" << rounds;
        ASSERT_GE(took, 0) << "the log-in was not answered" << rounds;
        EXPECT_EQ(code, uint8_t(Protocol::ReplyCode::LoggedIn));
        rounds += std::string("\n") + name + ": probe " + std::to_string(probe) + " s, log-in " + std::to_string(took) +
                  " s, silent connections given up by then: " + std::to_string(given);
        if (given == 0) {
            answeredWhileHeld = true;
            break;
        }
    }
    EXPECT_TRUE(answeredWhileHeld) << rounds;
}

TEST_F(ConnectionFloodAddresses, HandshakeThreadsStayWithinTheirBoundUnderAFloodFrom1000Addresses) {
    ASSERT_TRUE(server.start());
    const pid_t pid = server.processId();
    const int idle = threadsOf(pid);
    ASSERT_GT(idle, 0);
    // From each address one connection that says nothing and one
    // wrong-password log-in, which keeps handshake threads busy.
    const Bytes login = passwordLogin("admin", "wrong");
    std::vector<std::shared_ptr<Socket>> sockets;
    int most = idle;
    for (int i = 0; i < 1000; ++i) {
        const std::string source = loopback(1, i / 200, i % 200 + 1);
        if (auto silent = test::connectFrom(source.c_str())) sockets.push_back(silent);
        if (auto speaking = test::connectFrom(source.c_str())) {
            test::sendBytes(*speaking, login);
            sockets.push_back(speaking);
        }
        if (i % 50 == 0) most = std::max(most, threadsOf(pid));
    }
    EXPECT_GE(sockets.size(), 1900u);
    for (int sample = 0; sample < 40; ++sample) {
        most = std::max(most, threadsOf(pid));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_LE(most, idle + ConnectionWatcher::Limits{}.handshakeThreads);
    const double probe = probeFrom(testHost);
    EXPECT_GE(probe, 0) << "the probe was not answered";
    EXPECT_LT(probe, 1.0);
}

TEST_F(ConnectionFloodAddresses, ThreadsThatCannotStartRefuseTheirLogInsAndTheServerRunsOn) {
    PidsCgroup cgroup;
    if (!cgroup.ok()) GTEST_SKIP() << "no limit on the server's threads can be set here: " << cgroup.why();
    ASSERT_TRUE(server.start());
    const pid_t pid = server.processId();
    const int idle = threadsOf(pid);
    // Room for one more thread: a handshake thread, and none for a
    // player's sender or receiver.
    ASSERT_TRUE(cgroup.setMax(idle + 1));
    ASSERT_TRUE(cgroup.add(pid));
    std::vector<std::string> flooders;
    for (int a = 1; a <= 10; ++a) flooders.push_back(loopback(0, 2, a));
    const auto silent = openSilent(flooders, 8);

    LoginResult results[2];
    std::unique_ptr<HeadlessClient> clients[2];
    {
        std::thread other([&] { clients[1] = test::logInAs("bob", "pw", results[1]); });
        clients[0] = test::logInAs("alice", "pw", results[0]);
        other.join();
    }
    int refused = 0;
    for (const LoginResult& result : results) {
        EXPECT_NE(result.status, LoginResult::Status::LoggedIn);
        // Both checks run on the one handshake thread, one after the other:
        // on a slow machine the second may come after its client stopped
        // waiting.
        if (result.status != LoginResult::Status::Refused) continue;
        EXPECT_EQ(result.code, Protocol::ReplyCode::LoginFailed);
        ++refused;
    }
    EXPECT_GE(refused, 1);
    EXPECT_GE(probeFrom(testHost), 0) << "the server does not answer: "
                                       << test::readFile(server.dir / "stdout.txt");
    EXPECT_NE(server.log().find("Could not start a"), std::string::npos) << server.log();

    // Threads free again: the next log-in is served.
    ASSERT_TRUE(cgroup.setMax(idle + 64));
    LoginResult next;
    auto carol = test::logInAs("carol", "pw", next);
    EXPECT_TRUE(carol) << next.message;
    carol.reset();
    for (auto& client : clients) client.reset();
    // It shuts down as usual, with its final save.
    EXPECT_EQ(server.stop(), 0);
}

TEST_F(ConnectionFloodAddresses, AFewAddressesCannotFillTheConnectionCap) {
    // 1,024 descriptors: at most 512 connections in their handshake.
    server.setDescriptorLimit(1024);
    ASSERT_TRUE(server.start());
    SilentFlood flood({loopback(0, 5, 1), loopback(0, 5, 2), loopback(0, 5, 3)}, 256);
    ASSERT_TRUE(flood.waitUntilOpen(30));
    // Over more than one greeting deadline, while the flood's connections
    // are closed and come back.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const double probe = probeFrom(loopback(0, 5, 4), 2);
        EXPECT_GE(probe, 0) << "the fourth address was not answered";
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

TEST_F(ConnectionFloodAddresses, AnHonestLogInDoesNotWaitBehindOtherAddressesPasswordChecks) {
    ASSERT_TRUE(server.start());
    {
        LoginResult first;
        ASSERT_TRUE(test::logInAs("alice", "pw", first)) << first.message;
    }
    const double quiet = test::quietLogIn(testHost, "alice", "pw");
    ASSERT_GE(quiet, 0);
    PasswordFlood flood(100, 8);
    // Once every address has had an answer, or has waited long enough.
    waitForAnswers(flood, 120, 30);
    uint8_t code = 0;
    const double took = logInAnsweredFrom(testHost, "alice", "pw", 9, &code);
    EXPECT_EQ(code, uint8_t(Protocol::ReplyCode::LoggedIn));
    EXPECT_GE(took, 0) << "no answer";
    EXPECT_LT(took, test::floodBound(quiet)) << "quiet: " << quiet << " s";
    EXPECT_GT(flood.wrongPasswordAnswers(), 0);
}

TEST_F(ConnectionFloodAddresses, PasswordChecksInVainFromManyAddressesDoNotKeepAnHonestLogInWaiting) {
    server.configure("allowRegisterRequests=yes");
    ASSERT_TRUE(server.start());
    LoginResult playing;
    auto alice = test::logInAs("alice", "pw", playing);
    ASSERT_TRUE(alice) << playing.message;
    // Honest players, each logging in once during a flood; an account's
    // first log-in also makes its player, a cost that is not the flood's.
    const std::pair<std::string, std::string> honest[] = {{"bob", "pw"}, {"carol", "pw"}, {"admin", "secret"}};
    for (const auto& [name, password] : honest) {
        LoginResult first;
        ASSERT_TRUE(test::logInAs(name, password, first)) << first.message;
    }
    const double quiet = test::quietLogIn(testHost, "bob", "pw");
    ASSERT_GE(quiet, 0);
    struct Case {
        const char* flood;
        RequestFlood::Request request;
        const char* logLine;
    };
    const Case cases[] = {
        {"registrations of new names",
         [](int address, int serial) {
             return registration("r" + std::to_string(address) + "n" + std::to_string(serial), "pw");
         },
         "Created account for"},
        {"log-ins of an account already playing", [](int, int) { return passwordLogin("alice", "pw"); },
         "User 'alice' attempted duplicate login!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flood);
        const auto floodStart = Clock::now();
        {
            RequestFlood flood(7, 200, 2, c.request);
            // Once every address has had its answers, or has waited long enough.
            waitForAnswers(flood, 400, 60);
            EXPECT_GE(flood.answered(), 400);
            // And once every address has had a password checked: the first
            // request of each is a newcomer's, in the first round like any
            // other (on a slow machine some are only answered "busy" and come
            // again), and the flood has settled into what it keeps up.
            const auto settling = Clock::now();
            while (occurrences(server.log(), std::string("] ") + c.logLine) < 200 && secondsSince(settling) < 120) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            for (const auto& [name, password] : honest) {
                // The player leaves again when the connection closes.
                uint8_t code = 0;
                const double took = logInAnsweredFrom(testHost, name, password, 5, &code);
                EXPECT_GE(took, 0) << name << " had no answer";
                EXPECT_LT(took, test::floodBound(quiet)) << name << " (quiet: " << quiet << " s)";
                EXPECT_EQ(code, uint8_t(Protocol::ReplyCode::LoggedIn)) << name;
            }
        }
        // One line a minute from each address, however many requests it made
        // (the count lines quote theirs after a colon).
        const size_t minutes = 1 + size_t(secondsSince(floodStart) / 60);
        EXPECT_LE(occurrences(server.log(), std::string("] ") + c.logLine), 200 * minutes);
    }
    alice.reset();
}

TEST_F(ConnectionFloodAddresses, ALogInBehindItsOwnAddressesFloodIsAnsweredWithinTheHandshakeDeadline) {
    ASSERT_TRUE(server.start());
    PasswordFlood flood(100, 8);
    waitForAnswers(flood, 120, 30);
    // From a guessing address: behind its own guesses in the second round,
    // answered (served, or told the server is busy) within the 10 s deadline.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const double took = logInAnsweredFrom(loopback(0, 3, 1 + attempt), "alice", "pw", 11);
        EXPECT_GE(took, 0) << "attempt " << attempt << " had no answer";
    }
}

TEST_F(ConnectionFloodAddresses, ACapHeldByOneConnectionFromEachOfManyAddressesLetsEveryoneElseIn) {
    // 1,024 descriptors: at most 512 connections in their handshake, and
    // 600 addresses that each keep one greeting there.
    server.setDescriptorLimit(1024);
    ASSERT_TRUE(server.start());
    std::vector<std::string> flooders;
    for (int i = 0; i < 600; ++i) flooders.push_back(loopback(0, 8 + i / 200, i % 200 + 1));
    SilentFlood flood(flooders, 1, test::greeting(1));
    ASSERT_TRUE(flood.waitUntilOpen(30));
    // Over more than one whole deadline, while the flood's connections are
    // closed and come back.
    int probes = 0, logIns = 0;
    const auto start = Clock::now();
    for (int round = 0; secondsSince(start) < 12; ++round) {
        SCOPED_TRACE(round);
        ++probes;
        EXPECT_GE(probeFrom(loopback(0, 5, 4), 2), 0) << "the probe was not answered";
        if (round % 3 == 0) {
            ++logIns;
            LoginResult result;
            auto carol = test::logInAs("carol", "pw", result);
            EXPECT_TRUE(carol) << result.message;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_GE(probes, 10);
    EXPECT_GE(logIns, 4);
}

TEST_F(ConnectionFloodAddresses, HandshakeThreadsStartedForAFloodEndSoThatLaterLogInsFitTheTaskLimit) {
    PidsCgroup cgroup;
    if (!cgroup.ok()) GTEST_SKIP() << "no limit on the server's threads can be set here: " << cgroup.why();
    ASSERT_TRUE(server.start());
    const pid_t pid = server.processId();
    const int idle = threadsOf(pid);
    // A first log-in also makes the player's surroundings, which a
    // sanitizer build may take longer for than a client waits: tried again.
    const auto logInSoon = [](const std::string& name, double seconds) {
        const auto start = Clock::now();
        LoginResult result;
        std::unique_ptr<HeadlessClient> client;
        while (!client && secondsSince(start) < seconds) {
            client = test::logInAs(name, "pw", result);
            if (!client) std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        return client;
    };
    auto alice = logInSoon("alice", 30);
    ASSERT_TRUE(alice);
    auto bob = logInSoon("bob", 30);
    ASSERT_TRUE(bob);
    // Room for the two players and a few threads more.
    ASSERT_TRUE(cgroup.setMax(idle + 9));
    ASSERT_TRUE(cgroup.add(pid));
    {
        // Log-ins from many addresses for 20 s: handshake threads start up
        // to what the limit leaves.
        RequestFlood flood(3, 20, 2, [](int, int) { return passwordLogin("carol", "wrong"); });
        std::this_thread::sleep_for(std::chrono::seconds(20));
        EXPECT_GT(flood.answered(), 0);
    }
    // Then quiet: the threads the flood started end after their idle time
    // (10 s), and an honest log-in gets the threads a player needs. Its
    // surroundings are made then too, which a sanitizer build on a busy
    // machine may take long for.
    auto carol = logInSoon("carol", 30);
    EXPECT_TRUE(carol) << "no log-in within 30 s of the flood's end";
    carol.reset();
    alice.reset();
    bob.reset();
    EXPECT_EQ(server.stop(), 0);
}

}  // namespace
