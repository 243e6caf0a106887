#pragma once
// Worlds the client has left whose background work (the final save, a
// server's log-out) still runs. Each is kept alive here until it is idle, so
// no screen waits for one on the main thread and none is destroyed while a
// worker still uses it; the main loop lets idle ones go every tick and, when
// the program is to end, keeps the window running until none is busy.
// Main thread only.
#include <memory>

class World;

namespace ClosingWorlds {

// Closes the world unless that was done (its final save starts) and keeps it
// until it is idle.
void keep(std::shared_ptr<World> world);
// Lets the idle worlds go; true while any kept world is still busy.
bool anyBusy();

}  // namespace ClosingWorlds
