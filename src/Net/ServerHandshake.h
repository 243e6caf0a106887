#pragma once
// The server's side of a new connection, on the connection's own thread:
// the greeting, then an information reply, a log-in or a registration.
// A log-in that passes the account checks is completed on the world thread
// (the player joins, its log-in payload and Messenger are made, its
// receiving thread starts).
#include <chrono>
#include <memory>
#include <string>

#include "Net/Socket.h"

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
    // A whole handshake, however slowly its bytes trickle in, ends this long
    // after its connection was accepted, waiting for its turn included.
    std::chrono::seconds handshakeDeadline{10};
    // The greeting's bytes must have come this long after its turn began:
    // an honest client sends them as soon as it is connected.
    std::chrono::seconds greetingDeadline{3};
};

// `deadline`: when the handshake must be over (see handshakeDeadline).
void clientThread(ServerContext& context, std::shared_ptr<Socket> socket, NetClock::time_point deadline);

// The receiving thread of a logged-in player: reads its frames and hands
// them to the world thread until the connection ends or the player logs out.
class Messenger;
void receivingThread(ServerContext& context, std::shared_ptr<Socket> socket, std::string name,
                     std::shared_ptr<Messenger> messenger);
