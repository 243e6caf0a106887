// Floods from a few sources holding many connections, and from many IPv6
// networks (each /48 one source, its /64s put on the loopback), against the
// real server: a full connection cap never sends away a player on a slow
// link whose source holds fewer connections than the flooding ones, and
// password checks take turns by source, so that honest log-ins and
// registrations from other sources, and a player who mistyped once, are
// answered at once, also while correct log-ins from a dozen addresses keep
// the first round of checks full, and a flooding network writes a few log
// lines a minute; a player who mistyped and asks again after each "busy"
// gets in within one round of a crowd of suspect sources, however long.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FloodClients.h"
#include "Net/ConnectionWatcher.h"
#include "Net/Greeting.h"
#include "Net/HandshakeQueue.h"
#include "Net/ServerLoop.h"
#include "NetTestSupport.h"
#include "ServerProcess.h"
#include "TestSupport.h"

namespace {

using test::FloodClock;
using test::loopback;
using test::passwordLogin;
using test::registration;
using test::secondsSince;

// The first address of each of `count` /64s of each /48 (written "2001:db8:X").
std::vector<std::string> networks(const std::vector<std::string>& prefixes48, int count) {
    std::vector<std::string> addresses;
    for (const std::string& prefix : prefixes48) {
        for (int n = 0; n < count; ++n) addresses.push_back(test::ipv6In(prefix, n));
    }
    return addresses;
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The code of the server's reply on a connection; -1 when the connection
// was closed or reset first, -2 when `limit` seconds passed first.
int replyCode(const Socket& socket, double limit) {
    const auto start = FloodClock::now();
    uint8_t reply[8];
    size_t have = 0;
    while (have < sizeof reply) {
        if (secondsSince(start) >= limit) return -2;
        pollfd entry{socket.handle(), POLLIN, 0};
        if (::poll(&entry, 1, 50) <= 0) continue;
        const ssize_t count = ::recv(socket.handle(), reply + have, sizeof reply - have, MSG_DONTWAIT);
        if (count <= 0) return -1;
        have += size_t(count);
    }
    return Protocol::Greeting::decode(reply) ? reply[7] : -1;
}

// A player on a slow link, as the game's client sends its opening in two
// writes: the greeting, then the log-in request `delay` seconds later. The
// reply's code (replyCode).
int slowLogIn(const std::string& source, const std::string& name, const std::string& password, double delay) {
    auto socket = test::connectFrom(source.c_str());
    if (!socket) return -1;
    const Bytes opening = passwordLogin(name, password);
    test::sendBytes(*socket, Bytes(opening.begin(), opening.begin() + Protocol::Greeting::byteSize));
    std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    test::sendBytes(*socket, Bytes(opening.begin() + Protocol::Greeting::byteSize, opening.end()));
    // The server answers within its handshake deadline (10 s from the
    // accept), served or "busy"; a new player's first log-in makes it.
    return replyCode(*socket, 20);
}

// A registration from a source: the seconds until the server's reply (its
// code in `code`), or replyCode's negative number when none came.
double registrationAnsweredFrom(const std::string& source, const std::string& name, double limit, int& code) {
    const auto start = FloodClock::now();
    auto socket = test::connectFrom(source.c_str());
    if (!socket) return -1;
    test::sendBytes(*socket, registration(name, "pw"));
    code = replyCode(*socket, limit);
    return code < 0 ? code : secondsSince(start);
}

class ConnectionSources : public test::InTempDir {
protected:
    void SetUp() override {
        test::InTempDir::SetUp();
        test::raiseDescriptorLimit(16384);
        server.writeWorld(7);
        for (const char* name : {"alice", "bob", "carol"}) server.addUser(name, "pw", false);
        server.addUser("admin", "secret", true);
    }
    void TearDown() override {
        if (server.running()) {
            EXPECT_EQ(server.stop(), 0);
        }
        test::InTempDir::TearDown();
    }

    // Players on slow links log in one after another, a quarter of a second
    // apart, each from a source of its own, their requests 0.5 to 2 s after
    // their greetings: the reply code of each (2, logged in, expected).
    std::vector<int> slowPlayers(const std::vector<std::string>& sources) {
        std::vector<int> codes(sources.size(), -1);
        std::vector<std::thread> players;
        for (size_t k = 0; k < sources.size(); ++k) {
            players.emplace_back([&, k] {
                const double delay = 0.5 + 0.5 * double(k % 4);
                codes[k] = slowLogIn(sources[k], "slow" + std::to_string(k), "pw", delay);
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        for (std::thread& player : players) player.join();
        return codes;
    }
    struct QuietTimes {
        double logIn = -1, registration = -1;
    };
    // What a log-in of `timed` and a registration (of "newcomer0") take
    // here without a flood, once every one of `players` has logged in (an
    // account's first log-in also makes its player, a cost that is not the
    // flood's); -1 for what did not succeed.
    QuietTimes playOnceAndTimeQuietRequests(std::initializer_list<const char*> players, const char* timed) {
        QuietTimes quiet;
        for (const char* name : players) {
            LoginResult first;
            if (!test::logInAs(name, "pw", first)) {
                ADD_FAILURE() << name << ": " << first.message;
                return quiet;
            }
        }
        quiet.logIn = test::quietLogIn(testHost, timed, "pw");
        int code = -1;
        const double took = registrationAnsweredFrom(loopback(0, 42, 1), "newcomer0", 9, code);
        if (code == int(Protocol::ReplyCode::AccountCreated)) quiet.registration = took;
        return quiet;
    }
    void addSlowPlayers(size_t count) {
        for (size_t k = 0; k < count; ++k) server.addUser("slow" + std::to_string(k), "pw", false);
    }
    // Once the flood holds the cap: every slow player logs in.
    void expectEverySlowPlayerLogsIn(const std::vector<std::string>& slow) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const std::vector<int> codes = slowPlayers(slow);
        EXPECT_EQ(std::count(codes.begin(), codes.end(), int(Protocol::ReplyCode::LoggedIn)), long(slow.size()))
            << "reply codes (-1: closed, -2: none in 20 s): " << describe(slow, codes);
    }
    static std::string describe(const std::vector<std::string>& sources, const std::vector<int>& codes) {
        std::ostringstream text;
        for (size_t k = 0; k < sources.size(); ++k) text << sources[k] << ": " << codes[k] << "; ";
        return text.str();
    }

    test::TempDir serverDir;
    ServerProcess server{serverDir.path()};
};

TEST_F(ConnectionSources, ACapFullOfCompleteRequestsFromAFewSourcesSendsNoSlowPlayerAway) {
    // 1,024 descriptors: at most 512 connections in their handshake, which
    // 45 sources keeping 16 wrong-password log-ins each (complete requests,
    // sent in one write) fill, as 45 keeping 256 fill the cap of 10,000.
    const std::vector<std::string> slow = {loopback(0, 30, 1), loopback(0, 31, 1), loopback(0, 32, 1),
                                           loopback(0, 33, 1), loopback(0, 34, 1), loopback(0, 35, 1),
                                           loopback(0, 36, 1), loopback(0, 37, 1), loopback(0, 38, 1),
                                           loopback(0, 39, 1), loopback(0, 40, 1), loopback(0, 41, 1)};
    addSlowPlayers(slow.size());
    server.setDescriptorLimit(1024);
    ASSERT_TRUE(server.start());
    std::vector<std::string> flooders;
    for (int a = 1; a <= 45; ++a) flooders.push_back(loopback(0, 20, a));
    test::SilentFlood flood(flooders, 16, passwordLogin("admin", "not the password"));
    ASSERT_TRUE(flood.waitUntilOpen(30));
    expectEverySlowPlayerLogsIn(slow);
}

TEST_F(ConnectionSources, ACapFullOfGreetingsFromManyNetworksSendsNoSlowPlayerAway) {
    // 1,000 /64s of four /48s, each keeping one greeting without a request;
    // slow players over IPv4 and from /48s of their own.
    const std::vector<std::string> flooders = networks({"2001:db8:a01", "2001:db8:a02", "2001:db8:a03", "2001:db8:a04"}, 250);
    const std::vector<std::string> slow = {loopback(0, 30, 1),  "2001:db8:e01::1", loopback(0, 31, 1),
                                           "2001:db8:e02::1", loopback(0, 32, 1),  "2001:db8:e03::1",
                                           loopback(0, 33, 1),  "2001:db8:e04::1", loopback(0, 34, 1),
                                           "2001:db8:e05::1", loopback(0, 35, 1),  "2001:db8:e06::1"};
    test::LoopbackAddresses addresses(joined(flooders, {"2001:db8:e01::1", "2001:db8:e02::1", "2001:db8:e03::1",
                                                        "2001:db8:e04::1", "2001:db8:e05::1", "2001:db8:e06::1"}));
    if (!addresses.ok()) GTEST_SKIP() << "no IPv6 networks can be made here: " << addresses.why();
    addSlowPlayers(slow.size());
    server.setDescriptorLimit(1024);
    ASSERT_TRUE(server.start());
    test::SilentFlood flood(flooders, 1, test::greeting(1));
    ASSERT_TRUE(flood.waitUntilOpen(30));
    expectEverySlowPlayerLogsIn(slow);
}

TEST_F(ConnectionSources, PasswordChecksInVainFromManyNetworksDelayNoOtherSource) {
    // 2,000 /64s of eight /48s guessing passwords, then 1,000 /64s of four
    // other /48s registering, each /64 keeping one request going.
    const std::vector<std::string> guessers = networks(
        {"2001:db8:b01", "2001:db8:b02", "2001:db8:b03", "2001:db8:b04", "2001:db8:b05", "2001:db8:b06",
         "2001:db8:b07", "2001:db8:b08"},
        250);
    const std::vector<std::string> registrars =
        networks({"2001:db8:c01", "2001:db8:c02", "2001:db8:c03", "2001:db8:c04"}, 250);
    const std::string honestSix = "2001:db8:e01::1";
    test::LoopbackAddresses addresses(joined(joined(guessers, registrars), {honestSix}));
    if (!addresses.ok()) GTEST_SKIP() << "no IPv6 networks can be made here: " << addresses.why();
    server.configure("allowRegisterRequests=yes");
    ASSERT_TRUE(server.start());
    // A turn among the flood's networks, as before, would cost a round of
    // theirs: "busy" at 10 s.
    const QuietTimes quiet = playOnceAndTimeQuietRequests({"alice", "bob", "carol"}, "bob");
    ASSERT_GE(quiet.logIn, 0);
    ASSERT_GE(quiet.registration, 0);
    const double quietLogIn = quiet.logIn, quietRegistration = quiet.registration;
    const double logInBound = test::floodBound(quietLogIn);
    const double registrationBound = test::floodBound(quietRegistration);
    const auto honestLogIns = [&](const char* during) {
        SCOPED_TRACE(during);
        for (const char* name : {"alice", "bob"}) {
            uint8_t code = 0;
            const double took = test::logInAnsweredFrom(testHost, name, "pw", 9, &code);
            EXPECT_GE(took, 0) << name << " had no answer";
            EXPECT_LT(took, logInBound) << name << " (quiet: " << quietLogIn << " s)";
            EXPECT_EQ(code, uint8_t(Protocol::ReplyCode::LoggedIn)) << name;
        }
    };
    const size_t linesBefore = test::occurrences(server.log(), "\n");
    const auto floodStart = FloodClock::now();
    {
        test::RequestFlood flood(guessers, 1, [](int, int) { return passwordLogin("admin", "not the password"); });
        // Once each network has had a check or two: a network's first
        // request is a newcomer's, in the first round like any other.
        test::waitForAnswers(flood, 40, 60);
        EXPECT_GE(flood.wrongPasswordAnswers(), 40);
        honestLogIns("wrong passwords from 2,000 /64s");
        // A player who mistyped once is served within its own source's turn.
        const std::string mistyped = loopback(0, 40, 1);
        uint8_t code = 0;
        EXPECT_GE(test::logInAnsweredFrom(mistyped, "carol", "wrong", 9, &code), 0);
        EXPECT_EQ(code, uint8_t(Protocol::ReplyCode::WrongPassword));
        const double took = test::logInAnsweredFrom(mistyped, "carol", "pw", 9, &code);
        EXPECT_GE(took, 0) << "the second try had no answer";
        EXPECT_LT(took, logInBound) << "quiet: " << quietLogIn << " s";
        EXPECT_EQ(code, uint8_t(Protocol::ReplyCode::LoggedIn));
    }
    {
        test::RequestFlood flood(registrars, 1, [](int address, int serial) {
            return registration("f" + std::to_string(address) + "n" + std::to_string(serial), "pw");
        });
        test::waitForAnswers(flood, 40, 60);
        EXPECT_GE(flood.answered(), 40);
        int newcomer = 0;
        for (const std::string& source : {loopback(0, 41, 1), honestSix}) {
            int code = -1;
            const std::string name = "newcomer" + std::to_string(++newcomer);
            const double took = registrationAnsweredFrom(source, name, 9, code);
            EXPECT_GE(took, 0) << name << " from " << source << " had no answer";
            EXPECT_LT(took, registrationBound) << name << " from " << source << " (quiet: " << quietRegistration << " s)";
            EXPECT_EQ(code, int(Protocol::ReplyCode::AccountCreated)) << name << " from " << source;
        }
        honestLogIns("registrations from 1,000 /64s");
    }
    const double minutes = 1 + secondsSince(floodStart) / 60;
    ASSERT_EQ(server.stop(), 0);
    // What the floods wrote: a few lines a minute for each of the twelve
    // networks, besides the honest players' own lines.
    std::istringstream log(server.log());
    size_t line = 0, flooding = 0;
    std::string floodLines;
    for (std::string text; std::getline(log, text); ++line) {
        if (line < linesBefore) continue;
        bool honest = false;
        for (const char* name : {"alice", "bob", "carol", "newcomer"}) honest |= text.find(name) != std::string::npos;
        if (honest) continue;
        ++flooding;
        if (floodLines.size() < 4000) floodLines += text + "\n";
    }
    EXPECT_LE(double(flooding), 3 * 12 * minutes + 12) << floodLines;
}

// The account the flood's `connection`-th connection of its `address`-th
// source keeps logging in.
std::string floodAccount(int address, int connection) {
    return "f" + std::to_string(address) + "x" + std::to_string(connection);
}

// The pace at which the server logs a flood's players in, from the answers
// since this began watching: on a machine too slow or too busy for a bound
// of its own, a request during the flood is held to the turns it waits for
// at that pace.
class FloodPace {
public:
    explicit FloodPace(const test::RequestFlood& watched)
        : flood(watched), start(FloodClock::now()), answersAtStart(watched.loggedInAnswers()) {}
    // Twice the seconds `turns` of the flood's requests take (the pace is
    // an average, and the machine is shared); a minute when it had none.
    double twiceTheTimeFor(int turns) const {
        const int answers = flood.loggedInAnswers() - answersAtStart;
        return answers > 0 ? 2 * turns * secondsSince(start) / answers : 60;
    }

private:
    const test::RequestFlood& flood;
    const FloodClock::time_point start;
    const int answersAtStart;
};

TEST_F(ConnectionSources, CorrectLogInsKeepingTheFirstRoundFullLeaveTheSecondRoundItsTurns) {
    // Sources each keeping correct log-ins of 4 accounts of their own going
    // (each connection closed after its reply, another opened at once):
    // their checks are never in vain, so they stay in the first round,
    // which never empties. Registrations cost nothing, as they would with
    // accounts approved automatically.
    constexpr int accountsEach = 4;
    const int floods[] = {12, 32};
    for (int address = 0; address < floods[1]; ++address) {
        for (int connection = 0; connection < accountsEach; ++connection) {
            server.addUser(floodAccount(address, connection), "pw", false);
        }
    }
    server.configure("allowRegisterRequests=yes\nautoApproveRegisterRequests=yes");
    ASSERT_TRUE(server.start());
    const QuietTimes quiet = playOnceAndTimeQuietRequests({"alice", "carol"}, "alice");
    ASSERT_GE(quiet.logIn, 0);
    ASSERT_GE(quiet.registration, 0);
    const double quietLogIn = quiet.logIn, quietRegistration = quiet.registration;
    int newcomer = 0;
    for (int flooders : floods) {
        SCOPED_TRACE(std::to_string(flooders) + " sources keeping correct log-ins going");
        std::vector<std::string> sources;
        for (int a = 0; a < flooders; ++a) sources.push_back(loopback(0, 50 + flooders, a + 1));
        test::RequestFlood flood(sources, accountsEach, [](int address, int connection, int) {
            return passwordLogin(floodAccount(address, connection), "pw");
        });
        // Once every account has logged in (its first log-in makes its
        // player) and the flood keeps up what it can.
        test::waitForAnswers(flood, 2 * flooders * accountsEach, 120);
        const FloodPace pace(flood);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        // A player of a suspect source waits for the checks running (one
        // per handshake thread) and the first round's share before its
        // turn; a server that leaves the second round no turn answers
        // "busy" at 10 s. A newcomer's request, in the first round, waits
        // its turn among the flood's sources.
        const int secondRoundWait = ConnectionWatcher::Limits{}.handshakeThreads + HandshakeQueue::firstRoundShare + 1;
        const auto suspectsBound = [&](double quiet) {
            return std::max(test::floodBound(quiet), pace.twiceTheTimeFor(secondRoundWait));
        };
        const auto newcomersBound = [&](double quiet) {
            return std::max(test::floodBound(quiet), pace.twiceTheTimeFor(flooders + 1));
        };
        const auto expectLoggedIn = [&](const std::string& source, const char* name, double bound, const char* who) {
            uint8_t code = 0;
            const double took = test::logInAnsweredFrom(source, name, "pw", 11, &code);
            EXPECT_GE(took, 0) << who << " had no answer";
            EXPECT_LT(took, bound) << who << " (quiet: " << quietLogIn << " s)";
            EXPECT_EQ(int(code), int(Protocol::ReplyCode::LoggedIn)) << who;
        };
        // A player who mistyped once, from a source of its own.
        const std::string mistyped = loopback(0, 43, flooders);
        // Over the whole flood: a few rounds, each seconds after the last.
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            const int answeredBefore = flood.loggedInAnswers();
            uint8_t code = 0;
            EXPECT_GE(test::logInAnsweredFrom(mistyped, "carol", "not the password", 11, &code), 0);
            EXPECT_EQ(int(code), int(Protocol::ReplyCode::WrongPassword));
            expectLoggedIn(mistyped, "carol", suspectsBound(quietLogIn), "the player who mistyped");
            // A new player registers from a fresh source, which makes that
            // source suspect, and then logs in from it.
            const std::string registering = loopback(0, 44, flooders + round);
            const std::string name = "newcomer" + std::to_string(++newcomer);
            int registered = -1;
            const double took = registrationAnsweredFrom(registering, name, 11, registered);
            EXPECT_GE(took, 0) << name << " had no answer";
            EXPECT_LT(took, newcomersBound(quietRegistration)) << name << " (quiet: " << quietRegistration << " s)";
            EXPECT_EQ(registered, int(Protocol::ReplyCode::AccountCreated)) << name;
            expectLoggedIn(registering, name.c_str(), suspectsBound(quietLogIn), "the player who has just registered");
            expectLoggedIn(testHost, "alice", newcomersBound(quietLogIn), "an honest player of another source");
            // The flood went on meanwhile.
            EXPECT_GT(flood.loggedInAnswers(), answeredBefore);
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        EXPECT_EQ(flood.wrongPasswordAnswers(), 0);
    }
}

// Wrong-password checks the server runs a second while a few sources keep
// them going from the second round, on as many threads as a crowd's take.
double suspectChecksPerSecond() {
    std::vector<std::string> sources;
    for (int a = 1; a <= 8; ++a) sources.push_back(loopback(2, 0, a));
    test::RequestFlood flood(sources, 2, [](int, int) { return passwordLogin("admin", "not the password"); });
    // Once each has had its first check, a newcomer's.
    const auto start = FloodClock::now();
    while (flood.wrongPasswordAnswers() < 2 * int(sources.size()) && secondsSince(start) < 60) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const int before = flood.wrongPasswordAnswers();
    const auto from = FloodClock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    return (flood.wrongPasswordAnswers() - before) / secondsSince(from);
}

TEST_F(ConnectionSources, APlayerAnsweredBusyBehindALargeCrowdOfSuspectsKeepsHisPlaceInTheSecondRound) {
    ASSERT_TRUE(server.start());
    {
        // Carol's first log-in makes her player, a cost that is not the flood's.
        LoginResult first;
        ASSERT_TRUE(test::logInAs("carol", "pw", first)) << first.message;
    }
    ASSERT_GE(test::quietLogIn(testHost, "carol", "pw"), 0);
    // Sources each keeping 2 wrong-password log-ins going, enough of them
    // that a round of their checks takes three times a request's 10 s
    // deadline on this machine; at most 1,000 (a round of which outlasts
    // the deadline wherever four checks at a time take more than 40 ms).
    const double pace = suspectChecksPerSecond();
    ASSERT_GT(pace, 0);
    const int crowd = std::clamp(int(30 * pace), 100, 1000);
    std::vector<std::string> sources;
    for (int a = 0; a < crowd; ++a) sources.push_back(loopback(1, a / 250, a % 250 + 1));
    test::RequestFlood flood(sources, 2, [](int, int) { return passwordLogin("admin", "not the password"); });
    // Each source's first check is a newcomer's; once every one has had it,
    // the whole crowd waits in the second round.
    const auto floodStart = FloodClock::now();
    while (flood.wrongPasswordAnswers() < crowd && secondsSince(floodStart) < 300) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_GE(flood.wrongPasswordAnswers(), crowd);
    // A player who mistyped once, and then asks again after each "busy".
    const std::string mistyped = loopback(0, 45, 1);
    uint8_t code = 0;
    EXPECT_GE(test::logInAnsweredFrom(mistyped, "carol", "not the password", 11, &code), 0);
    ASSERT_EQ(int(code), int(Protocol::ReplyCode::WrongPassword));
    const int checksBefore = flood.wrongPasswordAnswers();
    const auto firstRightTry = FloodClock::now();
    int busy = 0, unanswered = 0;
    bool loggedIn = false;
    while (!loggedIn && secondsSince(firstRightTry) < 180) {
        code = 0;
        if (test::logInAnsweredFrom(mistyped, "carol", "pw", 12, &code) < 0) {
            ++unanswered;
        } else if (code == uint8_t(Protocol::ReplyCode::LoggedIn)) {
            loggedIn = true;
        } else {
            ASSERT_EQ(int(code), int(Protocol::ReplyCode::LoginFailed)) << "after " << busy << " answers \"busy\"";
            ++busy;
        }
    }
    const double took = secondsSince(firstRightTry);
    const int crowdChecks = flood.wrongPasswordAnswers() - checksBefore;
    const std::string what = std::to_string(crowd) + " sources, " + std::to_string(pace) + " checks a second before";
    ASSERT_TRUE(loggedIn) << what << ": not in after " << took << " s, " << busy << " answers \"busy\", " << unanswered
                          << " none; the crowd had " << crowdChecks << " checks meanwhile";
    // One round of the second: a check of each source ahead of him, and
    // the checks running when he came.
    EXPECT_LT(crowdChecks, 2 * crowd) << what << ": in after " << took << " s and " << busy << " answers \"busy\"";
}

}  // namespace
