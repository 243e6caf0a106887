#pragma once
// The socket layer every network read and write goes through: plain POSIX
// descriptors, non-blocking, waits by poll (never select, so descriptors
// above 1023 work), sends with MSG_NOSIGNAL so a closed peer never raises
// SIGPIPE.
//
// Every single wait lasts at most 3 seconds: a peer that neither sends nor
// takes bytes for that long fails the call. Callers that must bound a whole
// exchange (a handshake trickled one byte at a time) pass a deadline too.
#include <chrono>
#include <cstdint>
#include <string>

using SocketHandle = int;
constexpr SocketHandle invalidSocket = -1;

using NetClock = std::chrono::steady_clock;

// Puts the socket into blocking (true) or non-blocking (false) mode.
bool setSocketBlocking(SocketHandle socket, bool blocking);

// Reads exactly n bytes; false on a time-out, an error or a closed peer.
// n = 0 succeeds at once.
bool readSocket(SocketHandle socket, char* buffer, uint32_t n);
// The same, and false once `deadline` has passed.
bool readSocket(SocketHandle socket, char* buffer, uint32_t n, NetClock::time_point deadline);
// Reads what has arrived, at least one byte and at most `capacity`: the
// count, or 0 on a time-out, an error or a closed peer.
uint32_t readSocketSome(SocketHandle socket, char* buffer, uint32_t capacity);
// The same, waiting no longer than until `deadline` (bytes already there are
// still taken after it).
uint32_t readSocketSome(SocketHandle socket, char* buffer, uint32_t capacity, NetClock::time_point deadline);
// Writes exactly n bytes; false on a time-out, an error or a closed peer.
bool writeSocket(SocketHandle socket, const char* data, uint32_t n);
bool writeSocket(SocketHandle socket, const char* data, uint32_t n, NetClock::time_point deadline);

void closeSocket(SocketHandle socket);

// Owns one descriptor. shutdown() wakes every thread blocked on it (their
// calls fail) without freeing the descriptor number; the descriptor is closed
// only when the last owner lets go, after those threads are done with it, so
// a reused number can never receive another connection's bytes.
class Socket {
public:
    explicit Socket(SocketHandle handle) : fd(handle) {}
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    SocketHandle handle() const { return fd; }
    void shutdown();

private:
    const SocketHandle fd;
};

// A TCP listener on every interface, IPv6 with IPv4-mapped addresses (the
// IPV6_V6ONLY option cleared explicitly), SO_REUSEADDR, non-blocking.
// `error` names the step that failed; invalidSocket then. Port 0 picks a
// free port, which boundPort() tells.
SocketHandle openListener(uint16_t port, int backlog, std::string& error);
uint16_t boundPort(SocketHandle socket);
// Where a connection comes from, as far as limits per address go: an IPv4
// address (also an IPv4-mapped one), or the /64 network of an IPv6 address,
// which one host commonly holds whole.
struct PeerAddress {
    uint8_t family = 0;  // 4 or 6; 0 when unknown
    uint64_t bits = 0;
    bool operator==(const PeerAddress&) const = default;
};
// Where a connection comes from as the server shares its room and its turns
// among the crowd: an IPv4 address, or the /48 network of an IPv6 address
// (its /64 with the last 16 bits cleared): one network, whose owner hands
// out /64s by the thousand, counts as one source.
inline PeerAddress sourceOf(const PeerAddress& peer) {
    return peer.family == 6 ? PeerAddress{6, peer.bits & ~uint64_t(0xffff)} : peer;
}

// Accepts one waiting connection as a non-blocking socket; invalidSocket
// when none waits (errno tells why). `peer`, when given, receives where it
// comes from.
SocketHandle acceptConnection(SocketHandle listener, PeerAddress* peer = nullptr);
// Makes closing the socket reset the connection: a refused connection then
// leaves nothing behind on our side.
void resetOnClose(SocketHandle socket);

// Resolves the host (IPv6 with IPv4-mapped addresses, then any family when
// that finds nothing, so "127.0.0.1" and "localhost" work on an IPv4-only
// host) and connects to the first address that answers, each attempt bounded
// by 3 seconds. The result is non-blocking; invalidSocket when none connects.
// `resolved`, when given, tells whether the host's name resolved at all.
SocketHandle connectToHost(const std::string& host, uint16_t port, bool* resolved = nullptr);
