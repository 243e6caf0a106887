#include "NetTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>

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
    limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, std::min<rlim_t>(limit.rlim_max, wanted));
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

std::shared_ptr<Socket> connectFrom(const char* source) {
    SocketHandle handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle < 0) return nullptr;
    auto socket = std::make_shared<Socket>(handle);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(serverPort);
    ::inet_pton(AF_INET, testHost, &to.sin_addr);
    if (::bind(handle, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(handle, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        return nullptr;
    }
    setSocketBlocking(handle, false);
    return socket;
}

void sendBytes(const Socket& socket, const Bytes& bytes) {
    writeSocket(socket.handle(), reinterpret_cast<const char*>(bytes.data()), uint32_t(bytes.size()));
}

bool closedByPeer(const Socket& socket) {
    pollfd entry{socket.handle(), POLLIN, 0};
    if (::poll(&entry, 1, 0) <= 0) return false;
    char byte;
    return ::recv(socket.handle(), &byte, 1, MSG_DONTWAIT) <= 0;
}

Bytes readUntilClosed(const Socket& socket, double seconds) {
    Bytes bytes;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        pollfd entry{socket.handle(), POLLIN, 0};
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
    return {'K', 'T', 'B', 'M', major, minor, patch, kind};
}

std::unique_ptr<HeadlessClient> logInAs(const std::string& name, const std::string& password, LoginResult& result) {
    auto client = std::make_unique<HeadlessClient>(testHost, serverPort, PasswordAuthenticator(name, password), result);
    if (!client->connected()) return nullptr;
    return client;
}

}  // namespace test
