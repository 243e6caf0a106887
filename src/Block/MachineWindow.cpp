#include "Block/MachineWindow.h"

#include "World/Player.h"

namespace {
// Set once at start-up (and by tests) on the thread that runs the world.
MachineWindowOpener& opener() {
    static MachineWindowOpener current;
    return current;
}
}  // namespace

void setMachineWindowOpener(MachineWindowOpener newOpener) { opener() = std::move(newOpener); }

void openMachineWindow(Player& player, MachineWindowRequest request) {
    if (player.controller) return;
    if (opener()) opener()(player, request);
}
