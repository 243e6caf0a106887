/*
 * Helpers for tests that speak to the test server over raw sockets: plain loopback connections,
 * connections from a chosen source address, and readers that poll with deadlines.
 * LoopbackAddresses puts IPv6 addresses on "lo" through ioctl on a datagram socket, waits until
 * the last one can be bound, and removes only the ones it added when destroyed. greeting builds
 * the protocol's opening bytes, and logInAs returns a connected HeadlessClient or null.
 */
#include "NetTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "Core/Version.h"
#include "Net/ServerLoop.h"
#include "ServerProcess.h"

namespace test {

std::shared_ptr<Socket> rawConnect() {
    SocketHandle handle = connectToHost(testHost, serverPort);
    return handle == invalidSocket ? nullptr : std::make_shared<Socket>(handle);
}

void raiseDescriptorLimit(unsigned long wanted) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    // Only ever raises the soft limit, capped at the hard one: soft 1024, hard 4096, wanted 10000
    // gives 4096; a soft limit already above wanted stays.
    limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, std::min<rlim_t>(limit.rlim_max, wanted));
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

std::shared_ptr<Socket> connectFrom(const char* source) {
    const bool six = std::strchr(source, ':') != nullptr;
    SocketHandle handle = ::socket(six ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle < 0) return nullptr;
    auto socket = std::make_shared<Socket>(handle);
    // From the source to the server's loopback of the same family.
    sockaddr_storage from{}, to{};
    socklen_t length = 0;
    if (six) {
        auto& from6 = reinterpret_cast<sockaddr_in6&>(from);
        auto& to6 = reinterpret_cast<sockaddr_in6&>(to);
        from6.sin6_family = to6.sin6_family = AF_INET6;
        ::inet_pton(AF_INET6, source, &from6.sin6_addr);
        to6.sin6_port = htons(serverPort);
        to6.sin6_addr = in6addr_loopback;
        length = sizeof(sockaddr_in6);
    } else {
        auto& from4 = reinterpret_cast<sockaddr_in&>(from);
        auto& to4 = reinterpret_cast<sockaddr_in&>(to);
        from4.sin_family = to4.sin_family = AF_INET;
        ::inet_pton(AF_INET, source, &from4.sin_addr);
        to4.sin_port = htons(serverPort);
        ::inet_pton(AF_INET, testHost, &to4.sin_addr);
        length = sizeof(sockaddr_in);
    }
    // Bind fixes the source address first; connect runs only when it succeeded, and while the
    // socket still blocks, so it completes before the switch to non-blocking.
    const int connected = ::bind(handle, reinterpret_cast<sockaddr*>(&from), length) == 0
                              ? ::connect(handle, reinterpret_cast<sockaddr*>(&to), length)
                              : -1;
    if (connected != 0) return nullptr;
    setSocketBlocking(handle, false);
    return socket;
}

namespace {

// The kernel's request to add or remove an IPv6 address (struct in6_ifreq,
// whose header clashes with the C library's).
struct AddressRequest6 {
    // Field order and types follow the kernel's structure, which ioctl reads by layout.
    in6_addr address;
    uint32_t prefixLength;
    int interfaceIndex;
};

bool changeAddress(int control, unsigned long request, const std::string& text) {
    AddressRequest6 change{};
    if (::inet_pton(AF_INET6, text.c_str(), &change.address) != 1) return false;
    change.prefixLength = 128;
    change.interfaceIndex = int(::if_nametoindex("lo"));
    // When adding, an address already present (EEXIST) counts as success; a failed removal returns
    // false.
    return ::ioctl(control, request, &change) == 0 || (request == SIOCSIFADDR && errno == EEXIST);
}

}  // namespace

LoopbackAddresses::LoopbackAddresses(const std::vector<std::string>& addresses) {
    const int control = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (control < 0) {
        reason = std::string("no IPv6 here: ") + std::strerror(errno);
        return;
    }
    for (const std::string& address : addresses) {
        if (!changeAddress(control, SIOCSIFADDR, address)) {
            reason = "cannot put " + address + " on the loopback (needs root and IPv6): " + std::strerror(errno);
            // Stops at the first failure; the addresses already added stay listed, so the
            // destructor still removes them.
            break;
        }
        added.push_back(address);
    }
    ::close(control);
    // No probe after a failure or for an empty list; ok() is then true only for the empty list.
    if (!reason.empty() || added.empty()) return;
    // An address is bound to a moment after it is added.
    sockaddr_in6 last{};
    last.sin6_family = AF_INET6;
    ::inet_pton(AF_INET6, added.back().c_str(), &last.sin6_addr);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Retries every 10 ms for up to 5 s; only the last address is probed, on port 0.
    for (;;) {
        const int probe = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool bound = ::bind(probe, reinterpret_cast<sockaddr*>(&last), sizeof last) == 0;
        ::close(probe);
        if (bound) break;
        if (std::chrono::steady_clock::now() > end) {
            reason = "the addresses put on the loopback cannot be bound to";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

LoopbackAddresses::~LoopbackAddresses() {
    const int control = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (control < 0) return;
    for (const std::string& address : added) changeAddress(control, SIOCDIFADDR, address);
    ::close(control);
}

std::string ipv6In(const std::string& prefix48, int n) {
    char group[8];
    // Only the low 16 bits, in lowercase hex: n = 300 with "2001:db8:5" gives "2001:db8:5:12c::1".
    std::snprintf(group, sizeof group, "%x", unsigned(n) & 0xffff);
    return prefix48 + ":" + group + "::1";
}

void sendBytes(const Socket& socket, const Bytes& bytes) {
    writeSocket(socket.handle(), reinterpret_cast<const char*>(bytes.data()), uint32_t(bytes.size()));
}

bool closedByPeer(const Socket& socket) {
    pollfd entry{socket.handle(), POLLIN, 0};
    // Zero-timeout poll: nothing readable means still open. Otherwise a one-byte recv of 0
    // (closed) or -1 (reset) means closed; pending data loses one byte and gives false.
    if (::poll(&entry, 1, 0) <= 0) return false;
    char byte;
    return ::recv(socket.handle(), &byte, 1, MSG_DONTWAIT) <= 0;
}

Bytes readUntilClosed(const Socket& socket, double seconds) {
    Bytes bytes;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        pollfd entry{socket.handle(), POLLIN, 0};
        // 100 ms polls keep the deadline checked while nothing arrives; a recv of 0 or an error
        // ends early.
        if (::poll(&entry, 1, 100) <= 0) continue;
        uint8_t buffer[4096];
        ssize_t n = ::recv(socket.handle(), buffer, sizeof buffer, 0);
        if (n <= 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

Bytes greeting(uint8_t kind, uint8_t major, uint8_t minor, uint8_t patch) {
    if (major == 0 && minor == 0 && patch == 0) {
        major = Version::ofThisBuild.major;
        minor = Version::ofThisBuild.minor;
        patch = Version::ofThisBuild.patch;
    }
    // Four fixed letters, then the version bytes, with the kind last.
    return {'K', 'T', 'B', 'M', major, minor, patch, kind};
}

std::unique_ptr<HeadlessClient> logInAs(const std::string& name, const std::string& password, LoginResult& result) {
    auto client = std::make_unique<HeadlessClient>(testHost, serverPort, PasswordAuthenticator(name, password), result);
    if (!client->connected()) return nullptr;
    return client;
}

}  // namespace test
