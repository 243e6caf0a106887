/*
 * Works out, from the bytes gathered so far, how long a connection's opening is. The fixed-size
 * greeting is decoded first, and only a Login or Register greeting of this build's version moves
 * on to that kind's request-length helper; anything else stops at the greeting. memorySource then
 * replays the gathered bytes as a ByteSource.
 */
#include "Net/HandshakeRequest.h"

#include <cstring>
#include <memory>

#include "Core/Version.h"
#include "Net/Greeting.h"

namespace Protocol {

namespace {

constexpr size_t greetingSize = Greeting::byteSize;

// The request after a log-in greeting, as readLoginRequest reads it.
size_t loginBytesNeeded(const uint8_t* request, size_t have) {
    if (have < 2) return 2;
    const uint8_t method = request[0], length = request[1];
    // A Session request whose length byte is at most 32 ends at its two-byte head; a longer one is
    // read whole, so length 40 needs 42.
    if (method == uint8_t(LoginMethod::Session)) return length <= 32 ? 2 : 2 + size_t(length);
    if (method != uint8_t(LoginMethod::Password) || length == 0) return 2;
    if (have < 3) return 3;
    const uint8_t nameLength = request[2];
    // A name longer than the request is read whole, then refused.
    if (nameLength > length - 1) return 3 + size_t(nameLength);
    return 2 + size_t(length);
}

size_t registrationBytesNeeded(const uint8_t* request, size_t have) {
    if (have < 2) return 2;
    // Both length bytes count, plus two bytes of head: lengths 5 and 8 need 2 + 5 + 8 = 15.
    return 2 + size_t(request[0]) + size_t(request[1]);
}

}  // namespace

size_t openingBytesNeeded(const uint8_t* bytes, size_t have) {
    if (have < greetingSize) return greetingSize;
    const std::optional<Greeting> greeting = Greeting::decode(bytes);
    if (!greeting) return greetingSize;
    const auto kind = GreetingKind(greeting->kindOrCode);
    if (kind != GreetingKind::Login && kind != GreetingKind::Register) return greetingSize;
    // Another version is answered before its request is read.
    if (greeting->version != Version::ofThisBuild) return greetingSize;
    const uint8_t* request = bytes + greetingSize;
    const size_t requestHave = have - greetingSize;
    return greetingSize + (kind == GreetingKind::Login ? loginBytesNeeded(request, requestHave)
                                                        : registrationBytesNeeded(request, requestHave));
}

ByteSource memorySource(const uint8_t* bytes, size_t size) {
    // The offset sits behind a shared pointer, so every copy of the returned source advances the
    // same position.
    auto at = std::make_shared<size_t>(0);
    return [bytes, size, at](uint8_t* buffer, uint32_t n) {
        if (size - *at < n) return false;
        std::memcpy(buffer, bytes + *at, n);
        *at += n;
        return true;
    };
}

}  // namespace Protocol
