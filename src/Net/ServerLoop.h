#pragma once
// The dedicated server's life: the listener on port 14201, the world
// "server/world", and the loop on the main (world) thread that accepts
// connections, runs the jobs other threads queued for the world and ticks
// it on the 16 ms grid until SIGINT clears `running`. SIGUSR1 logs the tick
// times so far ("Tick times: ...") and starts counting them anew, and the
// world's chunk counts ("Chunks: ...").
#include <cstdint>
#include <string>

#include "Core/CommandQueue.h"

class ServerWorld;
class UserDB;

constexpr uint16_t serverPort = 14201;

// The world thread's inbox: log-in completions, received frames and
// removals, posted by connection and receiving threads.
extern CommandQueue<ServerWorld> serverCommandQueue;
// The accounts of the server program, over "server/users".
extern UserDB userDB;

// Runs the server until SIGINT. False when it could not serve (no socket, a
// world that could not be opened) or its final save failed: the program then
// exits with code 1, so a service manager sees the failure.
bool startServer();

// The SIGINT (and SIGTERM) handler: clears `running`.
void onSigInt(int signal);
