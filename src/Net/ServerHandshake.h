#pragma once
// The server's side of a new connection, on a handshake thread once its
// opening (greeting and request) has been gathered: a log-in or a
// registration is judged and answered. A log-in that passes the account
// checks is completed on the world thread (its Messenger and receiving
// thread start, the player joins, its log-in payload is sent); a thread that
// cannot start there refuses the log-in with code 1.
#include <functional>
#include <memory>
#include <string>

#include "Core/Serial.h"
#include "Net/Socket.h"

class FoldedLog;
class ServerThreads;
class Socket;
class UserDB;
template <typename T>
class CommandQueue;
class ServerWorld;

struct ServerContext {
    UserDB& users;
    CommandQueue<ServerWorld>& queue;
    ServerThreads& threads;
    // Lines a client can make the server repeat.
    FoldedLog& folded;
    // Called on the world thread for a password log-in found there to be of
    // an account already playing (its check was in vain); may be empty.
    std::function<void(const PeerAddress&)> hashedInVain;
};

// Answers a connection from `peer` whose opening (see HandshakeRequest.h) is
// `opening`: what it lacks counts as never sent. True when it cost a
// password check and began no session: a wrong password or unknown name, a
// banned account or one awaiting approval, a registration (made or not).
// A log-in of an account already playing is found on the world thread,
// which tells `hashedInVain`.
bool serveOpening(ServerContext& context, const std::shared_ptr<Socket>& socket, const Bytes& opening,
                  const PeerAddress& peer);

// The receiving thread of a logged-in player: reads its frames and hands
// them to the world thread until the connection ends or the player logs out.
class Messenger;
void receivingThread(ServerContext& context, std::shared_ptr<Socket> socket, std::string name,
                     std::shared_ptr<Messenger> messenger);
