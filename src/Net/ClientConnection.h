#pragma once
// What the client's connect and register screens do, without any window:
// probe a server, log in (by password or saved session) and register an
// account. Each call blocks (run it on a thread of its own); every wait is
// bounded by the 3-second socket waits.
#include <cstdint>
#include <memory>
#include <string>

#include "Core/Version.h"
#include "Net/Authenticator.h"
#include "Net/Greeting.h"
#include "Net/RemoteWorld.h"

struct ProbeResult {
    bool answered = false;
    Version serverVersion;
    std::string text;  // the server's 32-byte text up to its first NUL
};
ProbeResult probeServer(const std::string& host, uint16_t port);

// Why an attempt ended without a server's answer.
enum class ConnectionFailure {
    None,          // the server answered (or the request was refused before sending)
    Unresolved,    // the host's name did not resolve
    Unreachable,   // no address of the host accepted the connection
    Disconnected,  // a write or read failed, timed out or met a closed connection
    BadGreeting,   // the reply did not start with the game's magic bytes
};

struct LoginResult {
    enum class Status { LoggedIn, Refused, Failed };
    Status status = Status::Failed;
    Protocol::ReplyCode code = Protocol::ReplyCode::LoginFailed;  // the server's code when Refused
    Version serverVersion;
    std::string message;  // for the user, when not logged in
    ConnectionFailure failure = ConnectionFailure::None;
    // When logged in: everything the remote world is built from.
    std::unique_ptr<RemoteWorld::ConnectionData> connection;
};
// Logs in. The session identifier the server hands out is saved for this
// host and user (setServerSession) as soon as it arrives, so a log-in record
// cut short after it still leaves the new session stored.
LoginResult logIn(const std::string& host, uint16_t port, const Authenticator& authenticator);

struct RegisterResult {
    bool created = false;
    bool answered = false;  // false: no usable answer (see message)
    Version serverVersion;
    std::string message;  // the server's text, or why there is none
    ConnectionFailure failure = ConnectionFailure::None;
    // The reply code when the server answered with something other than its text.
    Protocol::ReplyCode code = Protocol::ReplyCode::AccountRefused;
};
RegisterResult registerAccount(const std::string& host, uint16_t port, const std::string& user,
                               const std::string& password);

// The words for a refused log-in's reply code.
std::string describeReplyCode(Protocol::ReplyCode code, Version serverVersion);
