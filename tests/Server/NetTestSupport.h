#pragma once
// Raw connections for tests that speak the protocol by hand.
#include <memory>
#include <string>
#include <vector>

#include "Core/Serial.h"
#include "Net/Authenticator.h"
#include "Net/HeadlessClient.h"
#include "Net/Socket.h"

namespace test {

// A connection to the test server's port on loopback.
std::shared_ptr<Socket> rawConnect();
// Raises this process's soft descriptor limit to `wanted` (or the hard
// limit, when that is lower): floods of connections need more than a default
// soft limit gives.
void raiseDescriptorLimit(unsigned long wanted);
// A connection to the test server's port from a chosen loopback address
// (any of 127/8, or an IPv6 address on the loopback, which connects to
// "::1"), made blocking and then switched to non-blocking; null when it
// cannot be made.
std::shared_ptr<Socket> connectFrom(const char* source);

// IPv6 addresses put on the loopback interface for a test (connections
// from many IPv6 networks), taken off again at its end. ok() is false, with
// why(), where that cannot be done (not root, no IPv6).
class LoopbackAddresses {
public:
    explicit LoopbackAddresses(const std::vector<std::string>& addresses);
    ~LoopbackAddresses();
    LoopbackAddresses(const LoopbackAddresses&) = delete;
    LoopbackAddresses& operator=(const LoopbackAddresses&) = delete;
    bool ok() const { return reason.empty(); }
    const std::string& why() const { return reason; }

private:
    std::vector<std::string> added;
    std::string reason;
};
// "PREFIX:N::1", N in hexadecimal: the first address of the N-th /64 under a
// /48 written as "2001:db8:X".
std::string ipv6In(const std::string& prefix48, int n);
void sendBytes(const Socket& socket, const Bytes& bytes);
// True when the peer has closed or reset the connection.
bool closedByPeer(const Socket& socket);
// Everything the server sends until it closes the connection (at most
// `seconds`; a server that keeps it open past that gives what came so far).
Bytes readUntilClosed(const Socket& socket, double seconds = 10);
// The greeting of this build with a kind, or with other version bytes.
Bytes greeting(uint8_t kind, uint8_t major = 0, uint8_t minor = 0, uint8_t patch = 0);

std::unique_ptr<HeadlessClient> logInAs(const std::string& name, const std::string& password, LoginResult& result);

}  // namespace test
