#pragma once
// The order in which connections that are ready for their handshake get a
// handshake thread: round-robin by source (an IPv4 address or an IPv6 /48,
// see sourceOf), one connection of a source at a time, and within a source
// round-robin by address (an IPv4 address or an IPv6 /64). A source with
// many connections waiting, from one address or from thousands of /64s,
// gets one turn per round like a source with one, so a quiet source waits
// at most one round whatever others send, and at most one of a source's
// password checks runs at a time.
//
// A source whose password checks lately (suspectFor) led to no session
// (a wrong password, an unknown name, a registration, an account already
// playing, banned or awaiting approval) waits in a second round, and takes
// turns there by source alike. The second round gets every turn while the
// first is empty, and one turn after every `firstRoundShare` turns of the
// first while both wait: a crowd that makes the server hash passwords for
// nothing then delays an honest log-in from another source by the checks
// already running and at most one turn in firstRoundShare + 1, never by a
// round of theirs; and a player of such a source (one who mistyped) waits
// for one turn of each other suspect source and firstRoundShare turns of
// the first round before each of them, however many sources keep the
// first round full.
// Time a source spends waiting in the second round does not count toward
// its forgiveness, whether its wait ends in a turn or its requests are
// given up meanwhile (answered "busy" at their deadline) and come again: a
// crowd large enough that a round of it outlasts suspectFor stays there,
// instead of each source coming back to the first round once its wait has
// outlasted its mark.
// A source whose requests are given up there and that asks again within
// `placeKeptFor` takes its place in the round back: when a round of the
// crowd outlasts the deadline, a player who asks again after each "busy"
// still moves up, and waits one round of the second in all, where going
// to the back each time would keep him out for as long as the crowd lasts.
// Not thread-safe: its owner locks.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <optional>
#include <unordered_map>

#include "Net/Socket.h"

struct PeerAddressHash {
    size_t operator()(const PeerAddress& peer) const {
        return std::hash<uint64_t>()(peer.bits * 0x9E3779B97F4A7C15ull + peer.family);
    }
};

class HandshakeQueue {
public:
    struct Turn {
        PeerAddress peer;  // the connection's address (not its source)
        uint64_t id = 0;
        bool suspect = false;  // taken from the second round
    };

    static constexpr std::chrono::seconds suspectFor{60};
    // Turns of the first round between two of the second while both wait.
    // Only turns taken while the second has a request waiting and a
    // suspect's turn may be given (a suspect thread is free) count, and the
    // count starts again whenever the second round is empty: a suspect
    // coming to a round that was empty takes no turn ahead of a newcomer.
    static constexpr int firstRoundShare = 3;
    // How long a source whose requests were given up in the second round
    // keeps its place there for its next request (a request's deadline).
    static constexpr std::chrono::seconds placeKeptFor{10};
    // Sources remembered for their checks in vain, at most; the oldest
    // are forgotten first.
    static constexpr size_t maxSuspects = 65536;

    // A connection of the address is ready; it waits behind the address's
    // earlier ones.
    void push(const PeerAddress& peer, uint64_t id, NetClock::time_point now = NetClock::now());
    // The next connection to serve, its source then running until
    // finished(); nothing when every source with a ready connection runs
    // one. The second round only when `suspectsToo`.
    std::optional<Turn> take(bool suspectsToo = true, NetClock::time_point now = NetClock::now());
    // The running connection of the address's source is done;
    // `hashedInVain` when its password check led to no session.
    void finished(const PeerAddress& peer, bool hashedInVain = false, NetClock::time_point now = NetClock::now());
    // The address's source goes to the second round from its next turn on
    // (a check found in vain only after its connection was done).
    void markSuspect(const PeerAddress& peer, NetClock::time_point now = NetClock::now());
    // Takes a waiting connection out (closed, given up, or dropped for a
    // newcomer); false when it was not waiting. `now` on the clock the
    // queue runs on: the wait it ends counts toward no forgiveness.
    bool remove(const PeerAddress& peer, uint64_t id, NetClock::time_point now);
    // Connections waiting for a turn.
    size_t waiting() const { return count; }
    // Whether take() would give a turn now, and how many it would give in a row.
    bool hasTurn(bool suspectsToo = true) const { return !firstRound.empty() || (suspectsToo && !secondRound.empty()); }
    size_t turns() const { return firstRound.size() + secondRound.size(); }
    void clear();

private:
    using Ring = std::list<PeerAddress>;
    // A round: its sources by place, the order in which they came to it.
    using Round = std::map<uint64_t, PeerAddress>;
    struct Address {
        std::deque<uint64_t> ready;
        Ring::iterator inTurns;
    };
    struct Source {
        // Its addresses with a ready connection, and the same in the order
        // of their turns.
        std::unordered_map<PeerAddress, Address, PeerAddressHash> addresses;
        Ring turns;
        size_t waiting = 0;
        bool running = false;
        // The round it waits in: exactly when it has a ready connection and
        // none running.
        Round* round = nullptr;
        Round::iterator inRound;
        // In the second round: since when, and when its mark ran out then.
        NetClock::time_point enteredRound{};
        NetClock::time_point markOnEntry{};
    };
    void enterRound(const PeerAddress& source, Source& entry, NetClock::time_point now);
    void leaveRound(const PeerAddress& source, Source& entry, NetClock::time_point now);
    // The source's place in the second round, kept when its requests there
    // were given up and it came back in time; a new one at the back else.
    uint64_t placeInSecondRound(const PeerAddress& source, NetClock::time_point now);
    void keepPlace(const PeerAddress& source, uint64_t place, NetClock::time_point now);
    void forgetPlaces(NetClock::time_point now);
    bool isSuspect(const PeerAddress& source, NetClock::time_point now);
    // The source is suspect until `until` at least.
    void markUntil(const PeerAddress& source, NetClock::time_point until, NetClock::time_point now);
    // Forgets the sources whose time is up, and the oldest beyond maxSuspects.
    void forgive(NetClock::time_point now);

    std::unordered_map<PeerAddress, Source, PeerAddressHash> sources;
    Round firstRound, secondRound;
    uint64_t nextPlace = 0;
    size_t count = 0;
    // Turns taken from the first round while the second waited, since the
    // second's last turn.
    int firstRoundTurns = 0;
    // Each suspect source once, in the order it is forgiven, and where it
    // stands there: extending a mark moves its one entry.
    using Forgiving = std::multimap<NetClock::time_point, PeerAddress>;
    Forgiving forgiving;
    std::unordered_map<PeerAddress, Forgiving::iterator, PeerAddressHash> suspects;
    // Places kept in the second round, and the order they run out in (at
    // most maxSuspects of them; the oldest go first).
    struct KeptPlace {
        uint64_t place = 0;
        NetClock::time_point until{};
    };
    std::unordered_map<PeerAddress, KeptPlace, PeerAddressHash> keptPlaces;
    std::deque<std::pair<NetClock::time_point, PeerAddress>> placesRunningOut;
};
