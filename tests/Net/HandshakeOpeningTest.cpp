// What the server gathers of a connection's opening before a handshake thread
// sees it, and the order in which ready connections get a thread.
#include <gtest/gtest.h>

#include <malloc.h>

#include <string>

#include "Core/Version.h"
#include "Net/Greeting.h"
#include "Net/HandshakeQueue.h"
#include "Net/HandshakeRequest.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer's allocator keeps the heap; g++ ships no header for it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using namespace Protocol;

Bytes greetingOf(uint8_t kind, Version version = Version::ofThisBuild) {
    auto bytes = Greeting{version, kind}.encode();
    return Bytes(bytes.begin(), bytes.end());
}

Bytes join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An opening is gathered whole before it is handed on, and not a byte more
// than its request readers take: they judge it the same as with everything
// a client could send after it.
TEST(HandshakeOpening, IsCompleteExactlyWhenItsReaderHasAllItReads) {
    std::string error;
    const Bytes login = join(greetingOf(1), encodePasswordLogin("alice", "secret", error));
    const Bytes session = join(greetingOf(1), encodeSessionLogin("bob", UserDB::SessionID{}, error));
    const Bytes longest = join(greetingOf(2), encodeRegistration(std::string(255, 'n'), std::string(255, 'p'), error));
    ASSERT_EQ(longest.size(), maxOpeningBytes);
    struct Case {
        const char* name;
        Bytes opening;
        RequestRead login;  // for log-ins
    };
    const Case cases[] = {
        {"password log-in", login, RequestRead::Ok},
        {"session log-in", session, RequestRead::Ok},
        {"registration", join(greetingOf(2), encodeRegistration("carol", "pw", error)), RequestRead::Ok},
        {"longest registration", longest, RequestRead::Ok},
        {"empty registration", join(greetingOf(2), {0, 0}), RequestRead::Ok},
        {"session without a name", join(greetingOf(1), {1, 32}), RequestRead::Malformed},
        {"password of length 0", join(greetingOf(1), {2, 0}), RequestRead::Malformed},
        {"unknown method", join(greetingOf(1), {3, 9}), RequestRead::Malformed},
        {"name beyond the request", join(greetingOf(1), {2, 3, 5, 'a', 'b', 'c', 'd', 'e'}), RequestRead::Malformed},
        {"probe", greetingOf(0), RequestRead::Ok},
        {"unknown kind", greetingOf(3), RequestRead::Ok},
        {"other version", greetingOf(1, Version{9, 9, 9}), RequestRead::Ok},
        {"foreign magic", {'H', 'T', 'T', 'P', '/', '1', '.', '1'}, RequestRead::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t have = 0; have < c.opening.size(); ++have) {
            ASSERT_GT(openingBytesNeeded(c.opening.data(), have), have) << "after " << have << " bytes";
        }
        EXPECT_EQ(openingBytesNeeded(c.opening.data(), c.opening.size()), c.opening.size());
        if (c.opening.size() > 8 && c.opening[7] == 1) {
            LoginRequest request;
            EXPECT_EQ(readLoginRequest(memorySource(c.opening.data() + 8, c.opening.size() - 8), request), c.login);
        }
    }
    // A request cut short reads as one: the reply is the same as for a
    // client that stopped sending.
    LoginRequest request;
    EXPECT_EQ(readLoginRequest(memorySource(login.data() + 8, 1), request), RequestRead::Closed);
    EXPECT_EQ(readLoginRequest(memorySource(login.data() + 8, login.size() - 9), request), RequestRead::Malformed);
    EXPECT_EQ(readLoginRequest(memorySource(login.data() + 8, login.size() - 8), request), RequestRead::Ok);
    EXPECT_EQ(request.name, "alice");
    EXPECT_EQ(request.password, "secret");
}

PeerAddress address(uint64_t bits) { return PeerAddress{4, bits}; }

std::vector<uint64_t> takeAll(HandshakeQueue& queue) {
    std::vector<uint64_t> order;
    while (auto turn = queue.take()) {
        order.push_back(turn->id);
        queue.finished(turn->peer);
    }
    return order;
}

TEST(HandshakeQueue, AddressesTakeTurnsWhateverTheyQueued) {
    HandshakeQueue queue;
    // A floods first, B and C come later with one each.
    for (uint64_t id = 1; id <= 5; ++id) queue.push(address(1), id);
    queue.push(address(2), 10);
    queue.push(address(3), 20);
    queue.push(address(2), 11);
    EXPECT_EQ(queue.waiting(), 8u);
    EXPECT_EQ(takeAll(queue), (std::vector<uint64_t>{1, 10, 20, 2, 11, 3, 4, 5}));
    EXPECT_EQ(queue.waiting(), 0u);
    EXPECT_FALSE(queue.hasTurn());
}

TEST(HandshakeQueue, OneConnectionOfAnAddressRunsAtATime) {
    HandshakeQueue queue;
    queue.push(address(1), 1);
    queue.push(address(1), 2);
    auto first = queue.take();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, 1u);
    // The address runs one: its next waits though it is ready.
    EXPECT_FALSE(queue.take());
    // A newcomer of another address runs meanwhile.
    queue.push(address(2), 7);
    auto other = queue.take();
    ASSERT_TRUE(other);
    EXPECT_EQ(other->id, 7u);
    queue.finished(address(1));
    auto second = queue.take();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id, 2u);
}

TEST(HandshakeQueue, AddressesThatGaveWrongPasswordsWaitBehindQuietOnes) {
    HandshakeQueue queue;
    const NetClock::time_point now = NetClock::now();
    // 1 and 2 guess passwords; 3 comes later, having guessed nothing.
    for (uint64_t a = 1; a <= 2; ++a) {
        queue.push(address(a), a * 10, now);
        auto turn = queue.take();
        ASSERT_TRUE(turn);
        queue.finished(turn->peer, true, now);
    }
    queue.push(address(1), 11, now);
    queue.push(address(2), 21, now);
    queue.push(address(3), 30, now);
    std::vector<uint64_t> order;
    while (auto turn = queue.take()) {
        order.push_back(turn->id);
        queue.finished(turn->peer, false, now);
    }
    EXPECT_EQ(order, (std::vector<uint64_t>{30, 11, 21}));
    // A taker that may not serve suspects leaves their turns waiting.
    queue.push(address(1), 13, now);
    EXPECT_FALSE(queue.hasTurn(false));
    EXPECT_FALSE(queue.take(false));
    auto turn = queue.take(true);
    ASSERT_TRUE(turn);
    EXPECT_TRUE(turn->suspect);
    queue.finished(turn->peer, false, now);
    // Forgiven once their time is up.
    const NetClock::time_point later = now + HandshakeQueue::suspectFor + std::chrono::seconds(1);
    queue.push(address(1), 12, later);
    queue.push(address(3), 31, later);
    EXPECT_EQ(queue.take()->id, 12u);
}

TEST(HandshakeQueue, TimeWaitingInTheSecondRoundDoesNotCountTowardForgiveness) {
    HandshakeQueue queue;
    const NetClock::time_point start = NetClock::now();
    queue.push(address(1), 10, start);
    queue.finished(queue.take(true, start)->peer, true, start);
    // Its next two requests wait in the second round behind a crowd for
    // longer than its mark: the turn still counts as a suspect's, and so
    // does the one after it.
    queue.push(address(1), 11, start);
    queue.push(address(1), 12, start);
    const NetClock::time_point turn = start + HandshakeQueue::suspectFor + std::chrono::seconds(30);
    auto first = queue.take(true, turn);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->suspect);
    queue.finished(first->peer, false, turn + std::chrono::seconds(1));
    queue.push(address(2), 20, turn + std::chrono::seconds(1));
    EXPECT_EQ(queue.take(true, turn + std::chrono::seconds(1))->id, 20u);
    auto second = queue.take(true, turn + std::chrono::seconds(1));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id, 12u);
    EXPECT_TRUE(second->suspect);
    queue.finished(second->peer, false, turn + std::chrono::seconds(1));
    // Its mark then runs out as it would have without the wait: from the
    // check in vain, suspectFor plus the 90 s it waited.
    const NetClock::time_point forgiven = turn + std::chrono::seconds(1) + HandshakeQueue::suspectFor;
    queue.push(address(1), 13, forgiven);
    queue.push(address(3), 30, forgiven);
    EXPECT_EQ(queue.take(true, forgiven)->id, 13u);
}

TEST(HandshakeQueue, TimeWaitingInTheSecondRoundCountsNotEvenWhenTheRequestIsGivenUp) {
    HandshakeQueue queue;
    const NetClock::time_point start = NetClock::now();
    queue.push(address(1), 10, start);
    queue.finished(queue.take(true, start)->peer, true, start);
    // Behind a crowd its request gets no turn before its deadline: it is
    // answered "busy", and the client asks again at once, for 50 s.
    uint64_t id = 11;
    for (int second = 0; second < 50; second += 10) {
        queue.push(address(1), id, start + std::chrono::seconds(second));
        EXPECT_TRUE(queue.remove(address(1), id++, start + std::chrono::seconds(second + 10)));
    }
    // At 70 s it would be forgiven had the wait counted: it still waits
    // behind a quiet source, until suspectFor and the 50 s are over.
    const NetClock::time_point later = start + std::chrono::seconds(70);
    queue.push(address(1), id, later);
    queue.push(address(2), 20, later);
    EXPECT_EQ(queue.take(true, later)->id, 20u);
    EXPECT_TRUE(queue.remove(address(1), id, later));
    const NetClock::time_point forgiven = start + HandshakeQueue::suspectFor + std::chrono::seconds(50);
    queue.push(address(1), 30, forgiven);
    queue.push(address(3), 31, forgiven);
    EXPECT_EQ(queue.take(true, forgiven)->id, 30u);
}

TEST(HandshakeQueue, ACheckFoundInVainAfterItsTurnSendsTheSourcesNextTurnToTheSecondRound) {
    HandshakeQueue queue;
    const NetClock::time_point now = NetClock::now();
    // An account already playing is found only after the check's turn,
    // while the source's next request already waits in the first round.
    queue.push(address(1), 10, now);
    queue.push(address(1), 11, now);
    queue.finished(queue.take(true, now)->peer, false, now);
    queue.push(address(2), 20, now);
    queue.markSuspect(address(1), now);
    EXPECT_EQ(queue.take(true, now)->id, 20u);
    auto next = queue.take(true, now);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->id, 11u);
    EXPECT_TRUE(next->suspect);
}

// Sources 100 and up: `sources` of them with `each` connections ready, ids
// from `firstId` on, one source after another.
void pushQuiet(HandshakeQueue& queue, int sources, int each, uint64_t firstId, NetClock::time_point now) {
    for (int k = 0; k < each; ++k) {
        for (int a = 0; a < sources; ++a) queue.push(address(100 + uint64_t(a)), firstId++, now);
    }
}

// A check in vain from each address, leaving it suspect.
void guessFrom(HandshakeQueue& queue, std::initializer_list<uint64_t> addresses, NetClock::time_point now) {
    for (uint64_t a : addresses) {
        queue.push(address(a), a, now);
        auto turn = queue.take(true, now);
        ASSERT_TRUE(turn);
        queue.finished(turn->peer, true, now);
    }
}

// `turns` turns taken and finished without a session, each of which must
// be a first-round one; `suspectsServed` as in take().
void takeFirstRoundTurns(HandshakeQueue& queue, int turns, bool suspectsServed, NetClock::time_point now) {
    for (int t = 0; t < turns; ++t) {
        auto turn = queue.take(suspectsServed, now);
        ASSERT_TRUE(turn);
        ASSERT_FALSE(turn->suspect);
        queue.finished(turn->peer, false, now);
    }
}

// The next `turns` turns, each taken and finished without a session: "S"
// for one of the second round, "f" for one of the first. Suspects' ids are
// below 1000 and quiet sources' (pushQuiet) from 1000 on.
std::string turnOrder(HandshakeQueue& queue, int turns, NetClock::time_point now) {
    std::string order;
    for (int t = 0; t < turns; ++t) {
        auto turn = queue.take(true, now);
        if (!turn) return order + "-";
        EXPECT_EQ(turn->suspect, turn->id < 1000) << "turn " << t;
        order += turn->suspect ? "S" : "f";
        queue.finished(turn->peer, false, now);
    }
    return order;
}

TEST(HandshakeQueue, AFullFirstRoundLeavesTheSecondRoundItsShare) {
    HandshakeQueue queue;
    const NetClock::time_point now = NetClock::now();
    guessFrom(queue, {1, 2}, now);
    // Ten quiet sources that always have a request ready, as sources that
    // keep correct log-ins going do; then the two suspects each ask again.
    pushQuiet(queue, 10, 20, 1000, now);
    queue.push(address(1), 11, now);
    queue.push(address(2), 21, now);
    const std::string share = std::string(size_t(HandshakeQueue::firstRoundShare), 'f');
    EXPECT_EQ(turnOrder(queue, 12, now), share + "S" + share + "S" + "ffff");

    // A taker that may not serve suspects takes from the first round, and
    // those turns do not count toward the second round's share.
    queue.push(address(1), 12, now);
    takeFirstRoundTurns(queue, 10, false, now);
    takeFirstRoundTurns(queue, HandshakeQueue::firstRoundShare, true, now);
    auto suspect = queue.take(true, now);
    ASSERT_TRUE(suspect);
    EXPECT_EQ(suspect->id, 12u);
}

TEST(HandshakeQueue, ASuspectComingToAQuietRoundTakesNoTurnAheadOfANewcomer) {
    HandshakeQueue queue;
    const NetClock::time_point now = NetClock::now();
    guessFrom(queue, {1}, now);
    // Many first-round turns while the second round was empty earn it
    // nothing.
    pushQuiet(queue, 5, 2, 1000, now);
    takeFirstRoundTurns(queue, 10, true, now);
    queue.push(address(1), 11, now);
    queue.push(address(50), 500, now);
    EXPECT_EQ(queue.take(true, now)->id, 500u);
    EXPECT_EQ(queue.take(true, now)->id, 11u);
}

TEST(HandshakeQueue, TheSecondRoundsShareIsEarnedAfreshOnceItHasBeenEmpty) {
    HandshakeQueue queue;
    const NetClock::time_point now = NetClock::now();
    guessFrom(queue, {1, 2}, now);
    pushQuiet(queue, 10, 20, 1000, now);
    // One suspect waits through the first round's share, and its request is
    // then given up: the turns it earned go with it.
    queue.push(address(1), 11, now);
    takeFirstRoundTurns(queue, HandshakeQueue::firstRoundShare, true, now);
    EXPECT_TRUE(queue.remove(address(1), 11, now));
    queue.push(address(2), 21, now);
    EXPECT_EQ(turnOrder(queue, HandshakeQueue::firstRoundShare + 1, now),
              std::string(size_t(HandshakeQueue::firstRoundShare), 'f') + "S");
}

// A second round of suspect sources each keeping two requests waiting,
// served one check a second, and a suspect player (99) whose request is
// given up at its deadline and who asks again at once: the crowd's turns
// before his, or -1 when he had none within `turns`. From `now` on, which
// it moves along.
int crowdTurnsBeforeThePlayers(HandshakeQueue& queue, int turns, NetClock::time_point& now) {
    const auto deadline = std::chrono::seconds(10);
    uint64_t id = 1000;
    uint64_t asked = ++id;
    NetClock::time_point askedAt = now;
    queue.push(address(99), asked, now);
    for (int taken = 0; taken < turns; ++taken) {
        auto turn = queue.take(true, now);
        if (!turn) return -1;
        if (turn->peer == address(99)) {
            queue.finished(turn->peer, false, now);
            return taken;
        }
        now += std::chrono::seconds(1);
        queue.finished(turn->peer, true, now);
        queue.push(turn->peer, ++id, now);
        if (now - askedAt >= deadline) {
            // "busy", and the same player's next request.
            EXPECT_TRUE(queue.remove(address(99), asked, now));
            asked = ++id;
            askedAt = now;
            queue.push(address(99), asked, now);
        }
    }
    return -1;
}

TEST(HandshakeQueue, ASourceAskingAgainAfterBusyKeepsItsPlaceInTheSecondRound) {
    HandshakeQueue queue;
    NetClock::time_point now = NetClock::now();
    // A round of the crowd takes twice a request's deadline.
    constexpr int crowd = 20;
    for (uint64_t a = 1; a <= crowd; ++a) guessFrom(queue, {a}, now);
    for (uint64_t a = 1; a <= crowd; ++a) {
        queue.push(address(a), 100 * a, now);
        queue.push(address(a), 100 * a + 1, now);
    }
    guessFrom(queue, {99}, now);
    // He moves up through "busy" after "busy": one round of the crowd.
    EXPECT_EQ(crowdTurnsBeforeThePlayers(queue, 5 * crowd, now), crowd);
    // A source that comes back later than that has lost its place: asking
    // at the back, then given up after 5 of the crowd's turns, and asking
    // again after placeKeptFor, it waits for all the crowd.
    queue.push(address(99), 5000, now);
    for (int taken = 0; taken < 5; ++taken) {
        auto turn = queue.take(true, now);
        ASSERT_TRUE(turn);
        ASSERT_NE(turn->peer, address(99));
        now += std::chrono::seconds(1);
        queue.finished(turn->peer, true, now);
        queue.push(turn->peer, 6000 + uint64_t(taken), now);
    }
    EXPECT_TRUE(queue.remove(address(99), 5000, now));
    now += HandshakeQueue::placeKeptFor + std::chrono::seconds(1);
    EXPECT_EQ(crowdTurnsBeforeThePlayers(queue, 5 * crowd, now), crowd);
}

// Bytes this process holds on its heap now.
size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

TEST(HandshakeQueue, WhatItKeepsForASourceDoesNotGrowWithItsTurns) {
    HandshakeQueue queue;
    NetClock::time_point now = NetClock::now();
    guessFrom(queue, {1}, now);
    // Requests that cost no check take turns as fast as connections open,
    // each waiting a moment in the second round, which extends its mark.
    uint64_t id = 10;
    const auto takeTurns = [&](int count) {
        for (int i = 0; i < count; ++i) {
            queue.push(address(1), id++, now);
            now += std::chrono::microseconds(100);
            auto turn = queue.take(true, now);
            ASSERT_TRUE(turn);
            ASSERT_TRUE(turn->suspect);
            queue.finished(turn->peer, false, now);
        }
    };
    takeTurns(1000);
    const size_t kept = heapInUse();
    takeTurns(199000);
    const size_t grown = heapInUse() > kept ? heapInUse() - kept : 0;
    EXPECT_LT(grown, size_t(100) << 10);
    // Still suspect: its mark ran on through every turn.
    queue.push(address(1), id, now);
    queue.push(address(2), id + 1, now);
    EXPECT_EQ(queue.take(true, now)->id, id + 1);
}

TEST(HandshakeQueue, RemovedConnectionsLeaveNoTurnBehind) {
    HandshakeQueue queue;
    const NetClock::time_point now = NetClock::now();
    queue.push(address(1), 1);
    queue.push(address(2), 2);
    queue.push(address(2), 3);
    EXPECT_TRUE(queue.remove(address(1), 1, now));
    EXPECT_FALSE(queue.remove(address(1), 1, now));
    EXPECT_TRUE(queue.remove(address(2), 2, now));
    EXPECT_EQ(takeAll(queue), (std::vector<uint64_t>{3}));
    // Finishing an address that is gone changes nothing.
    queue.finished(address(9));
    queue.push(address(4), 4);
    queue.clear();
    EXPECT_FALSE(queue.take());
}

// The /64 `n` of the /48 2001:db8:`network`.
PeerAddress network64(uint64_t network, uint64_t n) { return PeerAddress{6, 0x20010db800000000ull | network << 16 | n}; }

TEST(HandshakeQueue, ANetworkTakesTurnsAsOneSourceAndItsAddressesWithinItsShare) {
    HandshakeQueue queue;
    // Three /64s of one /48 with two connections each, then an IPv4 address.
    for (uint64_t n = 1; n <= 3; ++n) {
        queue.push(network64(1, n), n * 2 - 1);
        queue.push(network64(1, n), n * 2);
    }
    queue.push(address(9), 10);
    queue.push(address(9), 11);
    EXPECT_EQ(takeAll(queue), (std::vector<uint64_t>{1, 10, 3, 11, 5, 2, 4, 6}));
    // One connection of the network runs at a time, whichever its /64.
    queue.push(network64(1, 1), 20);
    queue.push(network64(1, 2), 21);
    auto first = queue.take();
    ASSERT_TRUE(first);
    EXPECT_FALSE(queue.take());
    queue.finished(first->peer);
    EXPECT_EQ(queue.take()->id, 21u);
}

TEST(HandshakeQueue, ACheckInVainSendsTheWholeNetworkToTheSecondRound) {
    HandshakeQueue queue;
    const NetClock::time_point now = NetClock::now();
    queue.push(network64(1, 1), 1, now);
    auto guess = queue.take();
    ASSERT_TRUE(guess);
    queue.finished(guess->peer, true, now);
    // A fresh /64 of the same /48 waits behind a quiet source; another /48
    // is a source of its own.
    queue.push(network64(1, 2), 2, now);
    queue.push(network64(2, 1), 3, now);
    queue.push(address(7), 4, now);
    std::vector<uint64_t> order;
    while (auto turn = queue.take()) {
        order.push_back(turn->id);
        EXPECT_EQ(turn->suspect, turn->id == 2);
        queue.finished(turn->peer, false, now);
    }
    EXPECT_EQ(order, (std::vector<uint64_t>{3, 4, 2}));
}

}  // namespace
