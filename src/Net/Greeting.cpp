/*
 * Encodes and decodes the bytes that open a connection: the 8-byte greeting, the log-in and
 * registration requests, and the payload after a successful log-in. Writers build whole byte
 * vectors. Readers pull fields one at a time from a ByteSource and stop at the first read that
 * fails. Names and passwords carry one-byte lengths, and received names and passwords are cut at
 * their first NUL.
 */
#include "Net/Greeting.h"

#include <cstring>

namespace Protocol {

namespace {

constexpr uint8_t magic[4] = {'K', 'T', 'B', 'M'};

std::string upToNul(const std::string& text) { return text.substr(0, text.find('\0')); }

bool readText(const ByteSource& read, size_t length, std::string& text) {
    text.assign(length, '\0');
    return read(reinterpret_cast<uint8_t*>(text.data()), uint32_t(length));
}

}  // namespace

std::array<uint8_t, Greeting::byteSize> Greeting::encode() const {
    return {magic[0], magic[1], magic[2], magic[3], version.major, version.minor, version.patch, kindOrCode};
}

std::optional<Greeting> Greeting::decode(const uint8_t* data) {
    // Only the magic is checked. data must point at byteSize bytes, because bytes 4 to 7 are read
    // without a length.
    if (std::memcmp(data, magic, 4) != 0) return std::nullopt;
    Greeting greeting;
    greeting.version = Version{data[4], data[5], data[6]};
    greeting.kindOrCode = data[7];
    return greeting;
}

std::array<uint8_t, 32> infoText() {
    std::array<uint8_t, 32> text{};
    // The array starts zeroed, so the 21 bytes after the text stay zero.
    std::memcpy(text.data(), "HELLO WORLD", 11);
    return text;
}

RequestRead readLoginRequest(const ByteSource& read, LoginRequest& request) {
    uint8_t head[2];
    if (!read(head, 2)) return RequestRead::Closed;
    const uint8_t method = head[0], length = head[1];
    if (method == uint8_t(LoginMethod::Session)) {
        // The length counts the 32-byte session plus the name, so a session request needs at least
        // one name byte.
        if (length <= 32) return RequestRead::Malformed;
        request.method = LoginMethod::Session;
        if (!read(request.session.bytes.data(), 32)) return RequestRead::Malformed;
        if (!readText(read, length - 32u, request.name)) return RequestRead::Malformed;
        request.name = upToNul(request.name);
        return RequestRead::Ok;
    }
    if (method == uint8_t(LoginMethod::Password)) {
        if (length == 0) return RequestRead::Malformed;
        request.method = LoginMethod::Password;
        uint8_t nameLength = 0;
        if (!read(&nameLength, 1)) return RequestRead::Malformed;
        if (!readText(read, nameLength, request.name)) return RequestRead::Malformed;
        if (nameLength > length - 1) return RequestRead::Malformed;
        // The length counts the name-length byte, the name and the password. For name "bob" and
        // password "pw" it is 6, and the password takes 6 - 1 - 3 = 2 bytes.
        if (!readText(read, length - 1u - nameLength, request.password)) return RequestRead::Malformed;
        request.name = upToNul(request.name);
        request.password = upToNul(request.password);
        return RequestRead::Ok;
    }
    return RequestRead::Malformed;
}

bool readRegistrationRequest(const ByteSource& read, std::string& name, std::string& password) {
    uint8_t lengths[2];
    if (!read(lengths, 2) || !readText(read, lengths[0], name) || !readText(read, lengths[1], password)) return false;
    name = upToNul(name);
    password = upToNul(password);
    return true;
}

Bytes encodePasswordLogin(const std::string& name, const std::string& password, std::string& error) {
    if (name.size() + password.size() + 1 > 255) {
        error = "The user name and password are too long: together they may have at most 254 characters.";
        return {};
    }
    // The layout is method, total length, name length, name, then password. The check above keeps
    // the total within one byte.
    Bytes out{uint8_t(LoginMethod::Password), uint8_t(name.size() + password.size() + 1), uint8_t(name.size())};
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), password.begin(), password.end());
    return out;
}

Bytes encodeSessionLogin(const std::string& name, const UserDB::SessionID& session, std::string& error) {
    if (name.size() + 32 > 255) {
        error = "The user name is too long: it may have at most 223 characters.";
        return {};
    }
    // The layout is method, the name length plus 32, the session, then the name. 223 + 32 = 255 is
    // the most one byte holds.
    Bytes out{uint8_t(LoginMethod::Session), uint8_t(name.size() + 32)};
    out.insert(out.end(), session.bytes.begin(), session.bytes.end());
    out.insert(out.end(), name.begin(), name.end());
    return out;
}

Bytes encodeRegistration(const std::string& name, const std::string& password, std::string& error) {
    if (name.size() > 255 || password.size() > 255) {
        error = "The user name and the password may have at most 255 characters each.";
        return {};
    }
    Bytes out{uint8_t(name.size()), uint8_t(password.size())};
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), password.begin(), password.end());
    return out;
}

Bytes encodeLoginPayload(const LoginPayload& payload) {
    // The layout is the 32-byte session, then the player id and state length (12 bytes, as
    // readLoginRest reads them), the state, the length-prefixed block names ended by a zero byte,
    // and the time of day.
    Bytes out(payload.session.bytes.begin(), payload.session.bytes.end());
    serializeInto(out, payload.playerId, uint32_t(payload.playerState.size()));
    out.insert(out.end(), payload.playerState.begin(), payload.playerState.end());
    for (const std::string& name : payload.blockNames) {
        // Longer names are cut to their first 255 bytes so that the length fits in one byte.
        const size_t length = std::min<size_t>(name.size(), 255);
        out.push_back(uint8_t(length));
        out.insert(out.end(), name.begin(), name.begin() + length);
    }
    out.push_back(0);
    serializeInto(out, payload.timeOfDay);
    return out;
}

bool readLoginPayload(const ByteSource& read, LoginPayload& payload) {
    return readLoginSession(read, payload) && readLoginRest(read, payload);
}

bool readLoginSession(const ByteSource& read, LoginPayload& payload) {
    return read(payload.session.bytes.data(), 32);
}

bool readLoginRest(const ByteSource& read, LoginPayload& payload) {
    uint8_t head[12];
    if (!read(head, 12)) return false;
    uint32_t stateLength = 0;
    deserialize(head, 12, payload.playerId, stateLength);
    // The state length is checked before the resize, so a bad header cannot make it allocate
    // beyond maxStateLength.
    if (stateLength > LoginPayload::maxStateLength) return false;
    payload.playerState.resize(stateLength);
    if (!read(payload.playerState.data(), stateLength)) return false;
    payload.blockNames.clear();
    for (;;) {
        uint8_t length = 0;
        if (!read(&length, 1)) return false;
        if (length == 0) break;
        // At most maxBlockNames names are accepted; one more non-zero length fails the read.
        if (payload.blockNames.size() >= LoginPayload::maxBlockNames) return false;
        std::string name;
        if (!readText(read, length, name)) return false;
        payload.blockNames.push_back(std::move(name));
    }
    uint8_t time[4];
    if (!read(time, 4)) return false;
    deserialize(time, 4, payload.timeOfDay);
    return true;
}

}  // namespace Protocol
