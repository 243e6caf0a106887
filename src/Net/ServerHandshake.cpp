#include "Net/ServerHandshake.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "Core/CommandQueue.h"
#include "Core/Format.h"
#include "Core/Log.h"
#include "Core/LogText.h"
#include "Net/FoldedLog.h"
#include "Net/FrameReader.h"
#include "Net/Greeting.h"
#include "Net/HandshakeRequest.h"
#include "Net/Messenger.h"
#include "Net/ServerThreads.h"
#include "Net/ServerWorld.h"
#include "Net/Socket.h"
#include "Net/UserDB.h"
#include "World/Player.h"

namespace {

using Protocol::ReplyCode;

// Frames of one player queued for the world thread and not yet run; the
// receiving thread waits while there are this many, so a flooding client
// cannot pile work up faster than the world runs it.
constexpr int maxQueuedFrames = 256;

void reply(const Socket& socket, ReplyCode code, NetClock::time_point deadline) {
    auto greeting = Protocol::Greeting{Version::ofThisBuild, uint8_t(code)}.encode();
    writeSocket(socket.handle(), reinterpret_cast<const char*>(greeting.data()), greeting.size(), deadline);
}

struct LoginGrant {
    std::string name;
    UserDB::SessionID session;
    uint64_t permissions = 0;
};

void completeLogin(ServerContext& context, ServerWorld& world, std::shared_ptr<Socket> socket,
                   const LoginGrant& grant) {
    const NetClock::time_point soon = NetClock::now() + std::chrono::seconds(1);
    // An account already playing was refused just before (refusedAsPlaying).
    if (context.threads.stopping()) return;
    // Loaded before anything starts: a player file that cannot be read now
    // refuses the log-in (starting anew would save the defaults over it),
    // and the server serves everyone else on.
    std::shared_ptr<Player> player = world.loadPlayer(grant.name, grant.permissions);
    if (!player) {
        reply(*socket, ReplyCode::LoginFailed, soon);
        Log::error(formatString("User '$+' cannot log in now: their player file cannot be read.", grant.name));
        return;
    }
    // Both threads of the connection start before the player joins: when
    // one cannot, the log-in is refused and nobody saw the player come.
    std::shared_ptr<Messenger> messenger;
    try {
        messenger = std::make_shared<Messenger>(socket);
    } catch (const std::exception& failure) {
        noteThreadStartFailure(ServerThreadKind::Sending, failure);
        reply(*socket, ReplyCode::LoginFailed, soon);
        return;
    }
    noteThreadStarted(ServerThreadKind::Sending);
    // The receiving thread's frames and its removal run on this thread,
    // after this job: by then the player is in the world.
    const std::string name = grant.name;
    if (!context.threads.start(ServerThreadKind::Receiving, socket, [&context, socket, name, messenger] {
            receivingThread(context, socket, name, messenger);
        })) {
        // Nothing is queued on the Messenger yet: this write is the only one.
        reply(*socket, ReplyCode::LoginFailed, soon);
        messenger->disconnect();
        return;
    }
    world.joinPlayer(player);
    Log::info(formatString("User '$+' logged in.", grant.name));
    // The reply and the log-in payload go first through the Messenger, so the
    // world thread never writes to the socket itself.
    Protocol::LoginPayload payload;
    payload.session = grant.session;
    payload.playerId = player->id;
    player->serializeState(payload.playerState);
    payload.blockNames = world.getBlockTable();
    payload.timeOfDay = uint32_t(world.getTimeOfDay());
    auto greeting = Protocol::Greeting{Version::ofThisBuild, uint8_t(ReplyCode::LoggedIn)}.encode();
    Bytes opening(greeting.begin(), greeting.end());
    Bytes encoded = Protocol::encodeLoginPayload(payload);
    opening.insert(opening.end(), encoded.begin(), encoded.end());
    messenger->sendUnframed(std::move(opening));

    world.sendCreateEntityMessageToClients(player);
    world.attachMessenger(grant.name, messenger);
    world.forEachEntity([&](std::shared_ptr<Entity> entity) {
        if (entity.get() != player.get()) messenger->sendCreateEntityMessage(entity);
    });
}

// A log-in whose account is playing already, found on the world thread
// before it is completed: refused with code 1 like any duplicate, its line
// folded, and its address told when its password was checked for it.
bool refusedAsPlaying(ServerContext& context, ServerWorld& world, const Socket& socket, const std::string& name,
                      const PeerAddress& peer, bool passwordChecked) {
    if (context.threads.stopping() || world.getPlayers().count(name) == 0) return false;
    reply(socket, ReplyCode::LoginFailed, NetClock::now() + std::chrono::seconds(1));
    context.folded.write(FoldedLog::Level::Error, "duplicate login", peer,
                         formatString("User '$+' attempted duplicate login!", escapeForLog(name)));
    if (passwordChecked && context.hashedInVain) context.hashedInVain(peer);
    return true;
}

// True when it checked a password and began no session.
bool respondToLogin(ServerContext& context, const std::shared_ptr<Socket>& socket, Version clientVersion,
                    const Protocol::ByteSource& read, NetClock::time_point deadline, const PeerAddress& peer) {
    if (clientVersion != Version::ofThisBuild) {
        reply(*socket, ReplyCode::IncompatibleVersion, deadline);
        return false;
    }
    Protocol::LoginRequest request;
    switch (Protocol::readLoginRequest(read, request)) {
    case Protocol::RequestRead::Closed:
        return false;
    case Protocol::RequestRead::Malformed:
        reply(*socket, ReplyCode::LoginFailed, deadline);
        return false;
    case Protocol::RequestRead::Ok:
        break;
    }
    LoginGrant grant;
    grant.name = request.name;
    UserDB::User user;
    if (request.method == Protocol::LoginMethod::Session) {
        UserDB::SessionCheck check = context.users.checkSession(request.name, request.session, user);
        if (check != UserDB::SessionCheck::Valid) {
            // The server's own failure is not the client's stale session.
            reply(*socket, check == UserDB::SessionCheck::Failed ? ReplyCode::LoginFailed : ReplyCode::SessionInvalid,
                  deadline);
            return false;
        }
        grant.session = request.session;
    } else {
        UserDB::LoginResult result = context.users.startSession(request.name, request.password, user, grant.session);
        if (result != UserDB::LoginResult::Ok) {
            // A file the server cannot read or write says nothing about the
            // password: the player must not be told it was wrong.
            reply(*socket, result == UserDB::LoginResult::Failed ? ReplyCode::LoginFailed : ReplyCode::WrongPassword,
                  deadline);
            return result != UserDB::LoginResult::Failed;
        }
        if (user.state == UserDB::Banned || user.state == UserDB::AwaitingApproval) {
            reply(*socket, user.state == UserDB::Banned ? ReplyCode::Banned : ReplyCode::AwaitingApproval, deadline);
            return true;
        }
    }
    grant.permissions = user.permissions;
    const bool passwordChecked = request.method != Protocol::LoginMethod::Session;
    context.queue.add([&context, socket, grant, peer, passwordChecked](ServerWorld& world) {
        if (refusedAsPlaying(context, world, *socket, grant.name, peer, passwordChecked)) return;
        completeLogin(context, world, socket, grant);
    });
    return false;
}

// True when it read a registration request: making an account, or
// refusing one, costs a password check.
bool respondToRegister(ServerContext& context, Socket& socket, Version clientVersion, const Protocol::ByteSource& read,
                       NetClock::time_point deadline, const PeerAddress& peer) {
    if (clientVersion != Version::ofThisBuild) {
        reply(socket, ReplyCode::IncompatibleVersion, deadline);
        return false;
    }
    std::string name, password;
    if (!Protocol::readRegistrationRequest(read, name, password)) return false;
    auto [created, message] = context.users.createUser(name, password, false);
    if (created) {
        context.folded.write(FoldedLog::Level::Info, "created account", peer,
                             formatString("Created account for '$+': $+", escapeForLog(name), message));
    } else {
        context.folded.write(FoldedLog::Level::Error, "refused account", peer,
                             formatString("Refused account for '$+': $+", escapeForLog(name), message));
    }
    auto greeting =
        Protocol::Greeting{Version::ofThisBuild, uint8_t(created ? ReplyCode::AccountCreated : ReplyCode::AccountRefused)}
            .encode();
    Bytes answer(greeting.begin(), greeting.end());
    answer.push_back(uint8_t(message.size()));
    answer.insert(answer.end(), message.begin(), message.begin() + std::min<size_t>(message.size(), 255));
    writeSocket(socket.handle(), reinterpret_cast<const char*>(answer.data()), uint32_t(answer.size()), deadline);
    return true;
}

}  // namespace

bool serveOpening(ServerContext& context, const std::shared_ptr<Socket>& socket, const Bytes& opening,
                  const PeerAddress& peer) {
    // The request's bytes are all here: only the reply is written, to a
    // client that waits for it.
    const NetClock::time_point deadline = NetClock::now() + std::chrono::seconds(3);
    if (opening.size() < Protocol::Greeting::byteSize) return false;
    std::optional<Protocol::Greeting> greeting = Protocol::Greeting::decode(opening.data());
    if (!greeting) return false;
    const Protocol::ByteSource read = Protocol::memorySource(opening.data() + Protocol::Greeting::byteSize,
                                                             opening.size() - Protocol::Greeting::byteSize);
    switch (Protocol::GreetingKind(greeting->kindOrCode)) {
    case Protocol::GreetingKind::Login:
        return respondToLogin(context, socket, greeting->version, read, deadline, peer);
    case Protocol::GreetingKind::Register:
        return respondToRegister(context, *socket, greeting->version, read, deadline, peer);
    default:
        // Information probes are answered before a thread is needed.
        return false;
    }
}

void receivingThread(ServerContext& context, std::shared_ptr<Socket> socket, std::string name,
                     std::shared_ptr<Messenger> messenger) {
    auto queued = std::make_shared<std::atomic<int>>(0);
    const Protocol::ByteSource read = Protocol::bufferedSocketSource(socket->handle());
    const std::string logName = escapeForLog(name);
    for (;;) {
        Protocol::Frame frame;
        Protocol::FrameReadResult result = Protocol::readFrame(read, Protocol::maxPayloadFromClient, frame);
        if (result == Protocol::FrameReadResult::TooLong) {
            Log::error(formatString("User '$+' sent an oversized frame and has been disconnected.", logName));
            break;
        }
        if (result != Protocol::FrameReadResult::Ok) {
            Log::error(formatString("User '$+' has been disconnected.", logName));
            break;
        }
        if (frame.type == uint32_t(Protocol::MessageType::Logout)) {
            Log::info(formatString("User '$+' logged out.", logName));
            break;
        }
        // Bounded: a stopping server shuts this socket down and ends the wait.
        while (queued->load() >= maxQueuedFrames && !context.threads.stopping() && messenger->isConnected()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        queued->fetch_add(1);
        context.queue.add([name, messenger, queued, frame = std::move(frame)](ServerWorld& world) {
            queued->fetch_sub(1);
            world.onFrame(name, messenger, frame.type, frame.payload);
        });
    }
    context.queue.add([name, messenger](ServerWorld& world) { world.removePlayer(name, messenger); });
}
