#pragma once
// The exchange that opens every connection: the client's 8-byte greeting
// ("KTBM", its version, the kind), the server's 8-byte reply ("KTBM", its
// version, a reply code), and the requests and answers that follow for a
// log-in or a registration.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Core/Serial.h"
#include "Core/Version.h"
#include "Net/FrameReader.h"
#include "Net/UserDB.h"

namespace Protocol {

enum class GreetingKind : uint8_t { Info = 0, Login = 1, Register = 2 };

enum class ReplyCode : uint8_t {
    Info = 0,
    LoginFailed = 1,       // malformed request, unknown method, already playing
    LoggedIn = 2,          // the log-in payload follows
    IncompatibleVersion = 3,
    SessionInvalid = 4,
    WrongPassword = 5,
    Banned = 6,
    AwaitingApproval = 7,
    AccountCreated = 8,    // u8 length and a text follow
    AccountRefused = 9,    // u8 length and a text follow
};

struct Greeting {
    static constexpr size_t byteSize = 8;
    Version version;
    uint8_t kindOrCode = 0;

    std::array<uint8_t, byteSize> encode() const;
    // Nothing when the magic is not "KTBM".
    static std::optional<Greeting> decode(const uint8_t* data);
};

// The information reply's text: "HELLO WORLD" and 21 zero bytes.
std::array<uint8_t, 32> infoText();

enum class LoginMethod : uint8_t { Session = 1, Password = 2 };

struct LoginRequest {
    LoginMethod method = LoginMethod::Password;
    std::string name;      // cut at its first NUL
    std::string password;  // method 2
    UserDB::SessionID session;  // method 1
};

enum class RequestRead { Ok, Closed, Malformed };
// Reads a log-in request after the greeting: Closed when even its first two
// bytes do not arrive (no reply is due), Malformed for a bad body (code 1).
RequestRead readLoginRequest(const ByteSource& read, LoginRequest& request);
// Reads a registration request; false when any of it fails to arrive.
bool readRegistrationRequest(const ByteSource& read, std::string& name, std::string& password);

// The bytes a client writes after its greeting. Names and passwords too long
// for the one-byte lengths are refused (empty result; `error` says why).
Bytes encodePasswordLogin(const std::string& name, const std::string& password, std::string& error);
Bytes encodeSessionLogin(const std::string& name, const UserDB::SessionID& session, std::string& error);
Bytes encodeRegistration(const std::string& name, const std::string& password, std::string& error);

// What follows a "logged in" reply.
struct LoginPayload {
    static constexpr uint32_t maxStateLength = 1024 * 1024;
    static constexpr size_t maxBlockNames = 65536;

    UserDB::SessionID session;
    uint64_t playerId = 0;
    Bytes playerState;
    std::vector<std::string> blockNames;
    uint32_t timeOfDay = 0;
};
Bytes encodeLoginPayload(const LoginPayload& payload);
// False when it is cut short or announces more than the caps allow.
bool readLoginPayload(const ByteSource& read, LoginPayload& payload);
// The same in two steps: the 32-byte session identifier, then the rest, so
// that a client can keep the session before the rest arrives.
bool readLoginSession(const ByteSource& read, LoginPayload& payload);
bool readLoginRest(const ByteSource& read, LoginPayload& payload);

}  // namespace Protocol
