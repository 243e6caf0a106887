#pragma once
// Clients of the flood tests: floods that keep connections open from many
// sources (any of 127/8, or IPv6 addresses put on the loopback with
// test::LoopbackAddresses), the requests they send, and honest requests
// timed from a chosen source.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Core/Serial.h"
#include "Net/Socket.h"

namespace test {

using FloodClock = std::chrono::steady_clock;

double secondsSince(FloodClock::time_point start);
// "127.B.C.D".
std::string loopback(int b, int c, int d);
size_t occurrences(const std::string& text, const std::string& part);

// Greeting and request of a password log-in, and of a registration.
Bytes passwordLogin(const std::string& name, const std::string& password);
Bytes registration(const std::string& name, const std::string& password);

// A password log-in from a source sent at once: the seconds until the
// server's reply (its code in `code`), or a negative number when none came
// within `limit`.
double logInAnsweredFrom(const std::string& source, const std::string& name, const std::string& password,
                         double limit, uint8_t* code = nullptr);
// A log-in from a source while no flood runs, of an account that has played
// before (its first log-in also makes its player, a cost that is not a
// flood's): the seconds its answer takes on this machine, or a negative
// number when it is not logged in. Tried again until the server has seen
// the account's last session end.
double quietLogIn(const std::string& source, const std::string& name, const std::string& password);
// How long an honest request may take during a flood of password checks in
// vain: it waits for no round of theirs, only for a thread, and its own
// check shares the cores with the flood's checks already running (at most
// four at once): 2 s, or eight quiet ones on a machine too slow or too busy
// for that. Eight, as a busy machine has been seen to stretch a lone log-in
// to five quiet ones; a round of a flood's hundred or more sources, four
// checks at a time, costs 25 quiet ones and more.
double floodBound(double quiet);

// `each` connections from every source that send `opening` (nothing, by
// default) and then nothing more, kept open: one the server closes is opened
// again at once, as a persistent attacker would.
class SilentFlood {
public:
    SilentFlood(std::vector<std::string> sources, int each, Bytes opening = {});
    ~SilentFlood();
    // Waits until every connection has been opened once.
    bool waitUntilOpen(double seconds);

private:
    void run();

    const std::vector<std::string> sources;
    const int each;
    const Bytes opening;
    std::atomic<bool> stop{false};
    std::atomic<bool> open{false};
    std::thread thread;
};

// Sources each keeping `each` requests going: a connection that got its
// answer, or was closed, is opened again at once with the next request.
// `request` makes the request for a source's n-th connection (by the index
// of the source; `serial` counts every request of the flood).
class RequestFlood {
public:
    using Request = std::function<Bytes(int address, int serial)>;
    // The same, told which of its source's `each` connections it is for
    // (each one logging in an account of its own, say).
    using ConnectionRequest = std::function<Bytes(int address, int connection, int serial)>;
    // From 127.0.<subnet>.1 on.
    RequestFlood(int subnet, int addresses, int each, Request request);
    RequestFlood(std::vector<std::string> sources, int each, Request request);
    RequestFlood(std::vector<std::string> sources, int each, ConnectionRequest request);
    ~RequestFlood();
    int answered() const { return answers.load(); }
    int wrongPasswordAnswers() const { return wrong.load(); }
    int loggedInAnswers() const { return loggedIn.load(); }

private:
    void run();

    const ConnectionRequest request;
    const std::vector<std::string> sources;
    const int each;
    std::atomic<bool> stop{false};
    std::atomic<int> answers{0};
    std::atomic<int> wrong{0};
    std::atomic<int> loggedIn{0};
    std::thread thread;
};

// Waits until the flood has had `answers` answers, or `seconds` have passed.
void waitForAnswers(const RequestFlood& flood, int answers, double seconds);

}  // namespace test
