#pragma once
// Log lines a client can make the server write again and again (a refused
// registration, a duplicate log-in), folded by kind and source (an IPv4
// address or an IPv6 /48, see sourceOf: a flood from the /64s of one network
// writes as few lines as one from a single address): the first of a minute
// is written as it comes, the rest are counted and written as one line with
// their count once the minute is over. Any thread.
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "Net/Socket.h"

// An address as people read it: "127.0.0.1", or "2001:db8:0:1::/64".
std::string describePeer(const PeerAddress& peer);
// A source (sourceOf) likewise: "127.0.0.1", or "2001:db8::/48".
std::string describeSource(const PeerAddress& source);

class FoldedLog {
public:
    enum class Level { Info, Error };
    static constexpr std::chrono::seconds window{60};

    void write(Level level, const std::string& kind, const PeerAddress& peer, const std::string& line,
               NetClock::time_point now = NetClock::now());
    // Writes the counts of the minutes that are over; call now and then.
    void flush(NetClock::time_point now = NetClock::now());

private:
    struct Folded {
        NetClock::time_point until;
        Level level = Level::Info;
        int more = 0;
        std::string last;
    };
    using Key = std::tuple<std::string, uint8_t, uint64_t>;
    // Under the mutex: the count line of one kind and source, if any.
    static void writeCount(const Key& key, const Folded& folded);

    std::mutex mutex;
    std::map<Key, Folded> folds;
    NetClock::time_point nextFlush{};
};
