// The player's requests to the local world.
#include "World/LocalWorld.h"
#include "World/Player.h"

void LocalWorld::onPlayerUpdateBegins(Player& player) {
    World::onPlayerUpdateBegins(player);
    player.updateDiggingState(*this);
}

// Only the use request (type 0) is the local world's; everything else that a
// player passes on is ignored here.
void LocalWorld::onPlayerMessage(Player& player, const uint8_t* data, uint64_t length) {
    uint32_t type = 0;
    if (deserialize(data, length, type) == 0) return;
    if (type == uint32_t(Player::MessageType::Use)) player.onUseRequest(*this, data, length);
}
