/*
 * Test clients that load a server from loopback source addresses. Free helpers build
 * greeting-plus-request byte strings and time one log-in reply. SilentFlood and RequestFlood each
 * start a worker thread in their constructor; the destructor sets the atomic `stop` flag and joins
 * it. SilentFlood keeps `sources.size() * each` sockets open, reopening any the peer closed.
 * RequestFlood sends one request per socket, tallies 8-byte replies by code and then drops the
 * socket, so the next pass reopens it with a new request.
 */
#include "FloodClients.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "Net/ClientConnection.h"
#include "Net/Greeting.h"
#include "NetTestSupport.h"

namespace test {

double secondsSince(FloodClock::time_point start) {
    return std::chrono::duration<double>(FloodClock::now() - start).count();
}

std::string loopback(int b, int c, int d) {
    return "127." + std::to_string(b) + "." + std::to_string(c) + "." + std::to_string(d);
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    // Searching again from `at + 1` counts overlapping matches, so "aa" occurs 3 times in "aaaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

Bytes passwordLogin(const std::string& name, const std::string& password) {
    std::string error;
    Bytes bytes = greeting(1);
    Bytes request = Protocol::encodePasswordLogin(name, password, error);
    bytes.insert(bytes.end(), request.begin(), request.end());
    return bytes;
}

Bytes registration(const std::string& name, const std::string& password) {
    std::string error;
    Bytes bytes = greeting(2);
    Bytes request = Protocol::encodeRegistration(name, password, error);
    bytes.insert(bytes.end(), request.begin(), request.end());
    return bytes;
}

double logInAnsweredFrom(const std::string& source, const std::string& name, const std::string& password,
                         double limit, uint8_t* code) {
    const auto start = FloodClock::now();
    auto socket = connectFrom(source.c_str());
    if (!socket) return -1;
    sendBytes(*socket, passwordLogin(name, password));
    uint8_t reply[8];
    size_t have = 0;
    // Reads until all 8 reply bytes arrive or `limit` seconds pass. Each poll waits at most 50 ms,
    // so the limit is checked at least that often.
    while (have < sizeof reply && secondsSince(start) < limit) {
        pollfd entry{socket->handle(), POLLIN, 0};
        if (::poll(&entry, 1, 50) <= 0) continue;
        const ssize_t count = ::recv(socket->handle(), reply + have, sizeof reply - have, MSG_DONTWAIT);
        // A zero return (peer closed) or an error gives up at once with -1.
        if (count <= 0) return -1;
        have += size_t(count);
    }
    // A reply counts only if all 8 bytes came and Greeting::decode accepts them; byte 7 holds the
    // reply code.
    if (have < sizeof reply || !Protocol::Greeting::decode(reply)) return -1;
    if (code) *code = reply[7];
    return secondsSince(start);
}

double quietLogIn(const std::string& source, const std::string& name, const std::string& password) {
    // Up to 5 tries, with 500 ms before each retry, so the extra waiting comes to at most 2 s.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(500));
        uint8_t code = 0;
        const double took = logInAnsweredFrom(source, name, password, 9, &code);
        if (code == uint8_t(Protocol::ReplyCode::LoggedIn)) return took;
    }
    return -1;
}

// For example, quiet 0.1 s gives max(2, 0.8) = 2 s, and quiet 0.5 s gives 4 s.
double floodBound(double quiet) { return std::max(2.0, 8 * quiet); }

SilentFlood::SilentFlood(std::vector<std::string> sourcesWanted, int eachSource, Bytes openingBytes)
    : sources(std::move(sourcesWanted)), each(eachSource), opening(std::move(openingBytes)), thread([this] { run(); }) {}

SilentFlood::~SilentFlood() {
    stop.store(true);
    thread.join();
}

bool SilentFlood::waitUntilOpen(double seconds) {
    const auto start = FloodClock::now();
    while (!open.load() && secondsSince(start) < seconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return open.load();
}

void SilentFlood::run() {
    // Slot i belongs to source i / each; with each = 3, slot 7 uses source 2.
    std::vector<std::shared_ptr<Socket>> sockets(sources.size() * size_t(each));
    while (!stop.load()) {
        for (size_t i = 0; i < sockets.size() && !stop.load(); ++i) {
            // A socket the peer closed is dropped and reopened in the same pass.
            if (sockets[i] && closedByPeer(*sockets[i])) sockets[i].reset();
            if (!sockets[i]) {
                sockets[i] = connectFrom(sources[i / size_t(each)].c_str());
                // `opening` is sent once per new connection, never again on it.
                if (sockets[i] && !opening.empty()) sendBytes(*sockets[i], opening);
            }
        }
        // `open` becomes true only once one pass finds every slot connected, and it is never reset
        // to false.
        if (std::all_of(sockets.begin(), sockets.end(), [](auto& s) { return s != nullptr; })) open.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

namespace {

std::vector<std::string> loopbackRange(int subnet, int addresses) {
    std::vector<std::string> sources;
    for (int a = 0; a < addresses; ++a) sources.push_back(loopback(0, subnet, a + 1));
    return sources;
}

}  // namespace

RequestFlood::RequestFlood(int subnet, int addresses, int eachSource, Request makeRequest)
    : RequestFlood(loopbackRange(subnet, addresses), eachSource, std::move(makeRequest)) {}

RequestFlood::RequestFlood(std::vector<std::string> sourcesWanted, int eachSource, Request makeRequest)
    : RequestFlood(std::move(sourcesWanted), eachSource,
                   [makeRequest = std::move(makeRequest)](int address, int, int serial) {
                       return makeRequest(address, serial);
                   }) {}

RequestFlood::RequestFlood(std::vector<std::string> sourcesWanted, int eachSource, ConnectionRequest makeRequest)
    : request(std::move(makeRequest)), sources(std::move(sourcesWanted)), each(eachSource), thread([this] { run(); }) {}

RequestFlood::~RequestFlood() {
    stop.store(true);
    thread.join();
}

void RequestFlood::run() {
    std::vector<std::shared_ptr<Socket>> sockets(sources.size() * size_t(each));
    int serial = 0;
    while (!stop.load()) {
        std::vector<pollfd> entries;
        for (size_t i = 0; i < sockets.size() && !stop.load(); ++i) {
            if (!sockets[i]) {
                const size_t address = i / size_t(each);
                sockets[i] = connectFrom(sources[address].c_str());
                const int connection = int(i % size_t(each));
                // `serial` advances only when a connection succeeded, so it counts requests
                // actually sent.
                if (sockets[i]) sendBytes(*sockets[i], request(int(address), connection, serial++));
            }
            // A failed connect gets fd -1, which poll ignores. This keeps entries[i] aligned with
            // sockets[i].
            entries.push_back({sockets[i] ? sockets[i]->handle() : -1, POLLIN, 0});
        }
        // If nothing became readable within 50 ms, the next pass retries the empty slots.
        if (::poll(entries.data(), entries.size(), 50) <= 0) continue;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].revents == 0) continue;
            uint8_t reply[8];
            // A reply is counted only when one recv returns exactly 8 bytes; short reads and
            // closes count nothing.
            if (::recv(sockets[i]->handle(), reply, sizeof reply, MSG_DONTWAIT) == 8) {
                answers.fetch_add(1);
                if (reply[7] == uint8_t(Protocol::ReplyCode::WrongPassword)) wrong.fetch_add(1);
                if (reply[7] == uint8_t(Protocol::ReplyCode::LoggedIn)) loggedIn.fetch_add(1);
            }
            // The socket is dropped whatever arrived, so the next pass opens it again with the
            // next serial.
            sockets[i].reset();
        }
    }
}

// Returns nothing; callers read `answered()` to learn whether the count was reached.
void waitForAnswers(const RequestFlood& flood, int answers, double seconds) {
    const auto start = FloodClock::now();
    while (flood.answered() < answers && secondsSince(start) < seconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace test
