#include "Controller/Controller.h"

#include "World/Player.h"
#include "World/World.h"

void Controller::dispatch(uint64_t callId, const std::string& name, const uint8_t* data, uint64_t size) {
    auto found = commands.find(name);
    if (found == commands.end()) return;
    found->second(callId, data, size);
}

void Controller::resolve(uint64_t callId, const uint8_t* data, uint64_t size) {
    auto found = pendingReturns.find(callId);
    if (found == pendingReturns.end()) return;
    // Taken out before it runs: its callback may send further calls, which
    // add entries (and, in a single-player world, resolve them at once).
    auto decoder = std::move(found->second);
    pendingReturns.erase(found);
    decoder(data, size);
}

bool Controller::isAuthoritative() const { return player->world.isLocal(); }

void Controller::remoteCall(const Bytes& payload) {
    player->sendPlayerMessage(Player::MessageType::ControllerCall, payload);
}

void Controller::remoteReturn(const Bytes& payload) {
    player->sendPlayerMessage(Player::MessageType::ControllerReturn, payload);
}
