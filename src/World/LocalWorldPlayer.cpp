// The player's requests to the local world.
#include "Block/Block.h"
#include "Item/Item.h"
#include "World/LocalWorld.h"
#include "World/Player.h"

void LocalWorld::onPlayerUpdateBegins(Player& player) { World::onPlayerUpdateBegins(player); }

void LocalWorld::onPlayerMessage(Player& player, const uint8_t* data, uint64_t length) {
    uint32_t type = 0;
    if (deserialize(data, length, type) == 0) return;
    if (type != uint32_t(Player::MessageType::Use) || length != 28) return;
    float eye[3], direction[3];
    for (int i = 0; i < 3; ++i) {
        serial::decodeOne(data + 4 + 4 * i, 4, eye[i]);
        serial::decodeOne(data + 16 + 4 * i, 4, direction[i]);
    }
    RayCastResult ray = castRay(eye[0], eye[1], eye[2], direction[0], direction[1], direction[2], 8.0);
    if (!ray.hit) return;
    Block* block = getBlockAt(ray.x, ray.y, ray.z);
    ItemStack& held = player.holdingStack();
    if (player.controlFlags & ControlFlag::Crouch) {
        if (Item* item = held.getItem()) item->onUse(*this, player, held, ray.x, ray.y, ray.z, ray.side);
    } else {
        block->onInteract(*this, player, ray.x, ray.y, ray.z, ray.side);
    }
    player.sendSlotUpdate(player.selectedSlot, player.holdingStack());
}
