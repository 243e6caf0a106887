/*
 * Runs the client side of the server handshakes: probing a server for its version and text,
 * logging in, and registering an account. Each opens a fresh connection and sends a fixed greeting
 * carrying this build's version and the request kind. It then reads a greeting-sized reply whose
 * code picks the next step. Log-in and registration share the connect, greet, send and read path
 * in exchange, and report failures as a ConnectionFailure plus a message. describeReplyCode turns
 * refusal codes into text for the player.
 */
#include "Net/ClientConnection.h"

#include <cstring>

#include "Core/Format.h"
#include "Net/ServerSessions.h"
#include "Net/Socket.h"

namespace {

using Protocol::ReplyCode;

// A host that resolved but did not answer is Unreachable, anything else Unresolved; the failure is
// written only when connecting fails and a target was given.
std::shared_ptr<Socket> connect(const std::string& host, uint16_t port, ConnectionFailure* failure = nullptr) {
    bool resolved = false;
    SocketHandle handle = connectToHost(host, port, &resolved);
    if (failure != nullptr && handle == invalidSocket)
        *failure = resolved ? ConnectionFailure::Unreachable : ConnectionFailure::Unresolved;
    return handle == invalidSocket ? nullptr : std::make_shared<Socket>(handle);
}

bool sendGreeting(const Socket& socket, Protocol::GreetingKind kind) {
    auto greeting = Protocol::Greeting{Version::ofThisBuild, uint8_t(kind)}.encode();
    return writeSocket(socket.handle(), reinterpret_cast<const char*>(greeting.data()), greeting.size());
}

// Reads exactly one greeting: a short read is Disconnected, and bytes that do not decode are
// BadGreeting.
std::optional<Protocol::Greeting> readReply(const Socket& socket, ConnectionFailure* failure = nullptr) {
    uint8_t bytes[Protocol::Greeting::byteSize];
    if (!readSocket(socket.handle(), reinterpret_cast<char*>(bytes), sizeof bytes)) {
        if (failure != nullptr) *failure = ConnectionFailure::Disconnected;
        return std::nullopt;
    }
    std::optional<Protocol::Greeting> reply = Protocol::Greeting::decode(bytes);
    if (!reply && failure != nullptr) *failure = ConnectionFailure::BadGreeting;
    return reply;
}

std::string versionText(Version version) { return formatString("$+", version); }

// The socket is kept beside the reply because the reply's payload follows on the same socket.
struct Exchange {
    std::shared_ptr<Socket> socket;
    Protocol::Greeting reply;
};

// A request's way to the server's reply: connect, greet with the request's
// kind, send its bytes, read the reply. When a step fails, `message` says
// which (`what` names the request) and `failure` why.
std::optional<Exchange> exchange(const std::string& host, uint16_t port, Protocol::GreetingKind kind,
                                 const Bytes& request, const char* what, ConnectionFailure& failure,
                                 std::string& message) {
    std::shared_ptr<Socket> socket = connect(host, port, &failure);
    if (!socket) {
        message = formatString("Could not connect to $+.", host);
        return std::nullopt;
    }
    // Greeting and request are two writes, and either one failing counts as a dropped connection.
    if (!sendGreeting(*socket, kind) ||
        !writeSocket(socket->handle(), reinterpret_cast<const char*>(request.data()), uint32_t(request.size()))) {
        failure = ConnectionFailure::Disconnected;
        message = "The connection to the server failed.";
        return std::nullopt;
    }
    std::optional<Protocol::Greeting> reply = readReply(*socket, &failure);
    if (!reply) {
        message = formatString("The server did not answer the $+.", what);
        return std::nullopt;
    }
    return Exchange{std::move(socket), *reply};
}

}  // namespace

// Any code not listed here, such as one this build does not know, falls to the default, which
// shows its number.
std::string describeReplyCode(ReplyCode code, Version serverVersion) {
    switch (code) {
    case ReplyCode::LoginFailed:
        return "The server refused the log-in (malformed request, or this user is already playing).";
    case ReplyCode::IncompatibleVersion:
        return formatString("Incompatible versions: the server runs $+, this game is $+.", versionText(serverVersion),
                            versionText(Version::ofThisBuild));
    case ReplyCode::SessionInvalid:
        return "The saved session is no longer valid: please log in with your password.";
    case ReplyCode::WrongPassword:
        return "Wrong user name or password.";
    case ReplyCode::Banned:
        return "This account is banned from the server.";
    case ReplyCode::AwaitingApproval:
        return "This account is waiting for an administrator's approval.";
    default:
        return formatString("The server answered with an unrecognised code ($+).", int(code));
    }
}

// Every failure returns the default result, with answered left false.
ProbeResult probeServer(const std::string& host, uint16_t port) {
    ProbeResult result;
    std::shared_ptr<Socket> socket = connect(host, port);
    if (!socket || !sendGreeting(*socket, Protocol::GreetingKind::Info)) return result;
    std::optional<Protocol::Greeting> reply = readReply(*socket);
    char text[32];
    // A reply code other than Info counts as no answer, as does a server that sends fewer than 32
    // text bytes.
    if (!reply || reply->kindOrCode != uint8_t(ReplyCode::Info) || !readSocket(socket->handle(), text, sizeof text)) {
        return result;
    }
    result.answered = true;
    result.serverVersion = reply->version;
    // The text is a fixed 32 bytes, cut at the first NUL; a text that fills all 32 bytes is taken
    // whole.
    result.text.assign(text, strnlen(text, sizeof text));
    return result;
}

LoginResult logIn(const std::string& host, uint16_t port, const Authenticator& authenticator) {
    LoginResult result;
    std::string error;
    Bytes request = authenticator.request(error);
    // A request that cannot be built never opens a connection, and its error becomes the message.
    if (request.empty()) {
        result.message = error;
        return result;
    }
    std::optional<Exchange> exchanged = exchange(host, port, Protocol::GreetingKind::Login, request, "log-in",
                                                 result.failure, result.message);
    if (!exchanged) return result;
    const std::shared_ptr<Socket>& socket = exchanged->socket;
    const Protocol::Greeting& reply = exchanged->reply;
    result.serverVersion = reply.version;
    // Any code but LoggedIn is a refusal; the server version is kept either way, so an
    // IncompatibleVersion message can name it.
    if (reply.kindOrCode != uint8_t(ReplyCode::LoggedIn)) {
        result.status = LoginResult::Status::Refused;
        result.code = ReplyCode(reply.kindOrCode);
        result.message = describeReplyCode(result.code, reply.version);
        return result;
    }
    Protocol::LoginPayload payload;
    // The session and the rest of the record are read in two steps from this one source.
    const Protocol::ByteSource source = Protocol::socketSource(socket->handle());
    const bool sessionRead = Protocol::readLoginSession(source, payload);
    // Kept as soon as it arrives: a connection lost in the rest of the
    // record must not cost the player a log-in by password next time.
    if (sessionRead) setServerSession(host, authenticator.getUserName(), payload.session);
    if (!sessionRead || !Protocol::readLoginRest(source, payload)) {
        result.failure = ConnectionFailure::Disconnected;
        result.message = "The server's log-in answer was cut short or malformed.";
        return result;
    }
    result.status = LoginResult::Status::LoggedIn;
    result.code = ReplyCode::LoggedIn;
    // The connection data shares the open socket, so the caller goes on using this logged-in
    // connection.
    result.connection = std::make_unique<RemoteWorld::ConnectionData>();
    result.connection->socket = socket;
    result.connection->playerId = payload.playerId;
    result.connection->userName = authenticator.getUserName();
    result.connection->playerState = std::move(payload.playerState);
    result.connection->blockNames = std::move(payload.blockNames);
    result.connection->timeOfDay = payload.timeOfDay;
    return result;
}

RegisterResult registerAccount(const std::string& host, uint16_t port, const std::string& user,
                               const std::string& password) {
    RegisterResult result;
    Bytes request = Protocol::encodeRegistration(user, password, result.message);
    // An empty request keeps the message the encoder wrote.
    if (request.empty()) return result;
    std::optional<Exchange> exchanged = exchange(host, port, Protocol::GreetingKind::Register, request,
                                                 "registration", result.failure, result.message);
    if (!exchanged) return result;
    const std::shared_ptr<Socket>& socket = exchanged->socket;
    const Protocol::Greeting& reply = exchanged->reply;
    result.serverVersion = reply.version;
    const ReplyCode code = ReplyCode(reply.kindOrCode);
    result.code = code;
    // An incompatible server sends no text after its reply, so nothing more is read.
    if (code == ReplyCode::IncompatibleVersion) {
        result.message = describeReplyCode(code, reply.version);
        return result;
    }
    uint8_t length = 0;
    std::string text(255, '\0');
    // Only AccountCreated and AccountRefused are followed by a text; any other code is described
    // and nothing more is read.
    if (code != ReplyCode::AccountCreated && code != ReplyCode::AccountRefused) {
        result.message = describeReplyCode(code, reply.version);
        return result;
    }
    // The text is a one-byte length followed by that many bytes, so it is at most 255 bytes, the
    // size the buffer was given before the length was known.
    if (!readSocket(socket->handle(), reinterpret_cast<char*>(&length), 1) ||
        !readSocket(socket->handle(), text.data(), length)) {
        result.failure = ConnectionFailure::Disconnected;
        result.message = "The server did not send its answer's text.";
        return result;
    }
    text.resize(length);
    result.answered = true;
    // answered with created false means the server turned the account down, and its text is kept
    // as the message.
    result.created = code == ReplyCode::AccountCreated;
    result.message = text;
    return result;
}
