#include "Net/Socket.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Core/Format.h"
#include "Core/Log.h"

namespace {

constexpr auto waitLimit = std::chrono::seconds(3);

// Waits until the socket is ready for `events`, at most 3 seconds and never
// past the deadline. Signals that cut the wait short are waited out.
bool waitFor(SocketHandle socket, short events, NetClock::time_point deadline) {
    const NetClock::time_point end = std::min(deadline, NetClock::now() + waitLimit);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - NetClock::now()).count();
        pollfd entry{socket, events, 0};
        const int result = left <= 0 ? 0 : ::poll(&entry, 1, int(left));
        if (result > 0) return true;  // also for errors and hang-ups: the transfer reports them
        if (result == 0) {
            errno = ETIMEDOUT;  // so a caller can tell a slow peer from a broken link
            return false;
        }
        if (errno != EINTR) return false;
    }
}

// Bytes written to the socket that the peer has not yet acknowledged, or
// -1 when the system cannot say.
int unacknowledgedBytes(SocketHandle socket) {
    int queued = 0;
    return ::ioctl(socket, SIOCOUTQ, &queued) == 0 ? queued : -1;
}

// Waits until the socket takes more bytes. Poll reports a socket writable
// only once a third of its send buffer is free, and the system grows that
// buffer to megabytes on a fast link: a peer on a slower link that reads
// steadily may free less than that in 3 seconds. So a wait that runs out
// goes on while the peer took bytes meanwhile; only a peer that took none
// for 3 seconds is given up.
bool waitForRoom(SocketHandle socket, NetClock::time_point deadline) {
    int before = unacknowledgedBytes(socket);
    for (;;) {
        if (waitFor(socket, POLLOUT, deadline)) return true;
        if (errno != ETIMEDOUT || NetClock::now() >= deadline) return false;
        const int now = unacknowledgedBytes(socket);
        if (before < 0 || now < 0 || now >= before) {
            errno = ETIMEDOUT;
            return false;
        }
        before = now;
    }
}

// One call that moves at least one byte: the count, or 0 on a time-out, an
// error or a closed peer. A read tries recv first and waits only when
// nothing has arrived: a reader of a busy connection mostly finds its bytes
// there already, and a poll before every call would double its system
// calls. A write waits for room first (see waitForRoom).
uint32_t transferSome(SocketHandle socket, char* buffer, uint32_t n, bool reading, NetClock::time_point deadline) {
    for (bool waitFirst = !reading;; waitFirst = true) {
        if (waitFirst && !(reading ? waitFor(socket, POLLIN, deadline) : waitForRoom(socket, deadline))) return 0;
        ssize_t count = reading ? ::recv(socket, buffer, n, MSG_DONTWAIT) : ::send(socket, buffer, n, MSG_NOSIGNAL);
        if (count > 0) return uint32_t(count);
        if (count == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) return 0;
    }
}

bool transfer(SocketHandle socket, char* buffer, uint32_t n, bool reading, NetClock::time_point deadline) {
    if (deadline != NetClock::time_point::max() && NetClock::now() >= deadline) return n == 0;
    while (n > 0) {
        const uint32_t count = transferSome(socket, buffer, n, reading, deadline);
        if (count == 0) return false;
        buffer += count;
        n -= count;
    }
    return true;
}

NetClock::time_point never() { return NetClock::time_point::max(); }

}  // namespace

bool setSocketBlocking(SocketHandle socket, bool blocking) {
    int flags = ::fcntl(socket, F_GETFL, 0);
    if (flags < 0) return false;
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return ::fcntl(socket, F_SETFL, flags) == 0;
}

bool readSocket(SocketHandle socket, char* buffer, uint32_t n) { return readSocket(socket, buffer, n, never()); }

bool readSocket(SocketHandle socket, char* buffer, uint32_t n, NetClock::time_point deadline) {
    return transfer(socket, buffer, n, true, deadline);
}

uint32_t readSocketSome(SocketHandle socket, char* buffer, uint32_t capacity) {
    return readSocketSome(socket, buffer, capacity, never());
}

uint32_t readSocketSome(SocketHandle socket, char* buffer, uint32_t capacity, NetClock::time_point deadline) {
    return capacity == 0 ? 0 : transferSome(socket, buffer, capacity, true, deadline);
}

bool writeSocket(SocketHandle socket, const char* data, uint32_t n) { return writeSocket(socket, data, n, never()); }

bool writeSocket(SocketHandle socket, const char* data, uint32_t n, NetClock::time_point deadline) {
    return transfer(socket, const_cast<char*>(data), n, false, deadline);
}

void closeSocket(SocketHandle socket) {
    if (socket != invalidSocket) ::close(socket);
}

Socket::~Socket() { closeSocket(fd); }

void Socket::shutdown() {
    if (fd != invalidSocket) ::shutdown(fd, SHUT_RDWR);
}

SocketHandle openListener(uint16_t port, int backlog, std::string& error) {
    SocketHandle listener = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (listener < 0) {
        error = "Failed to create TCP socket";
        return invalidSocket;
    }
    int off = 0, on = 1;
    ::setsockopt(listener, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (!setSocketBlocking(listener, false)) {
        closeSocket(listener);
        error = "Failed to make server socket nonblocking";
        return invalidSocket;
    }
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_any;
    address.sin6_port = htons(port);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        closeSocket(listener);
        error = formatString("Failed to bind to server port $+", port);
        return invalidSocket;
    }
    if (::listen(listener, backlog) != 0) {
        closeSocket(listener);
        error = "Failed to initiate listening on the server socket";
        return invalidSocket;
    }
    return listener;
}

uint16_t boundPort(SocketHandle socket) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    return 0;
}

namespace {

PeerAddress peerOf(const sockaddr_storage& address) {
    PeerAddress peer;
    if (address.ss_family == AF_INET) {
        peer.family = 4;
        peer.bits = ntohl(reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr);
    } else if (address.ss_family == AF_INET6) {
        const in6_addr& bytes = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&bytes)) {
            peer.family = 4;
            for (int i = 12; i < 16; ++i) peer.bits = peer.bits << 8 | bytes.s6_addr[i];
        } else {
            peer.family = 6;
            for (int i = 0; i < 8; ++i) peer.bits = peer.bits << 8 | bytes.s6_addr[i];
        }
    }
    return peer;
}

}  // namespace

SocketHandle acceptConnection(SocketHandle listener, PeerAddress* peer) {
    for (;;) {
        sockaddr_storage address{};
        socklen_t size = sizeof address;
        SocketHandle socket =
            ::accept4(listener, reinterpret_cast<sockaddr*>(&address), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (socket >= 0) {
            if (peer != nullptr) *peer = peerOf(address);
            return socket;
        }
        // A connection reset while waiting in the backlog is simply gone.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return invalidSocket;
    }
}

void resetOnClose(SocketHandle socket) {
    linger immediate{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &immediate, sizeof immediate);
}

namespace {

addrinfo* resolve(const std::string& host, uint16_t port, int family, int flags) {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = flags;
    addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0) return nullptr;
    return list;
}

SocketHandle connectOne(const addrinfo& address) {
    SocketHandle socket = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol);
    if (socket < 0) return invalidSocket;
    if (address.ai_family == AF_INET6) {
        int off = 0;
        ::setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    }
    if (!setSocketBlocking(socket, false)) {
        closeSocket(socket);
        return invalidSocket;
    }
    if (::connect(socket, address.ai_addr, address.ai_addrlen) == 0) return socket;
    if (errno != EINPROGRESS || !waitFor(socket, POLLOUT, never())) {
        closeSocket(socket);
        return invalidSocket;
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
        closeSocket(socket);
        return invalidSocket;
    }
    return socket;
}

std::string addressText(const addrinfo& address) {
    char text[NI_MAXHOST] = {};
    if (::getnameinfo(address.ai_addr, address.ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) {
        return "?";
    }
    return text;
}

}  // namespace

SocketHandle connectToHost(const std::string& host, uint16_t port, bool* resolved) {
    if (resolved != nullptr) *resolved = false;
    // IPv4-mapped IPv6 first; when that finds nothing or nothing answers (a
    // host without IPv6), any family.
    SocketHandle socket = invalidSocket;
    for (int attempt = 0; attempt < 2 && socket == invalidSocket; ++attempt) {
        addrinfo* list = attempt == 0 ? resolve(host, port, AF_INET6, AI_V4MAPPED | AI_ALL)
                                      : resolve(host, port, AF_UNSPEC, 0);
        for (addrinfo* address = list; address != nullptr && socket == invalidSocket; address = address->ai_next) {
            Log::info(formatString("Trying address [$+]", addressText(*address)));
            socket = connectOne(*address);
        }
        if (list != nullptr) {
            if (resolved != nullptr) *resolved = true;
            ::freeaddrinfo(list);
        }
    }
    return socket;
}
