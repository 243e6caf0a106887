// What a player does to blocks: digging by hardness and tool power on the
// authoritative side, the use request, and the client's requests for slots
// and the inventory window.
#include <cmath>

#include <glm/geometric.hpp>

#include "Block/Block.h"
#include "Item/Item.h"
#include "World/LocalWorld.h"
#include "World/Player.h"

const Player::HandTool Player::handToolInstance;

bool Player::HandTool::canDig(const ItemStack&, Block& block) const { return block.canManuallyDig(); }

float Player::HandTool::getPowerAgainst(const ItemStack&, Block&) const { return 1.0f; }

void Player::HandTool::harvest(ItemStack&, LocalWorld& world, int x, int y, int z) const {
    world.breakBlock(x, y, z);
}

const ITool& Player::getTool() {
    if (const Item* item = holdingStack().getItem()) {
        if (const auto* tool = dynamic_cast<const ITool*>(item)) return *tool;
    }
    return handToolInstance;
}

bool Player::canDig(int x, int y, int z) {
    Block& block = *world.getBlockAt(x, y, z);
    return block.canBreak(world, x, y, z) && getTool().canDig(holdingStack(), block);
}

void Player::stopDigging() {
    if (!digState.digging) return;
    digState.digging = 0;
    sendDigUpdate();
}

void Player::updateDiggingState(LocalWorld& localWorld) {
    const ITool& tool = getTool();
    if (!(controlFlags & ControlFlag::Dig)) {
        stopDigging();
        return;
    }
    const glm::dvec3 eye = getEyePos();
    const glm::vec3 forward = getForwardVector();
    World::RayCastResult ray = localWorld.castRay(eye.x, eye.y, eye.z, forward.x, forward.y, forward.z, reach);
    if (!ray.hit) {
        stopDigging();
        return;
    }
    if (!digState.digging || ray.x != digState.x || ray.y != digState.y || ray.z != digState.z) {
        if (!canDig(ray.x, ray.y, ray.z)) {
            stopDigging();
            return;
        }
        Block& block = *localWorld.getBlockAt(ray.x, ray.y, ray.z);
        digState = {1, ray.x, ray.y, ray.z, 0.0f, tool.getPowerAgainst(holdingStack(), block), block.hardness};
        sendDigUpdate();
        return;
    }
    digState.progress = digState.progress + digState.power;
    if (digState.progress >= digState.hardness) {
        digState.digging = 0;
        // The tool selected now harvests, though the power was fixed when the dig began.
        tool.harvest(holdingStack(), localWorld, digState.x, digState.y, digState.z);
        sendSlotUpdate(selectedSlot, holdingStack());
    }
    sendDigUpdate();
}

void Player::onUseRequest(LocalWorld& localWorld, const uint8_t* data, uint64_t length) {
    if (data == nullptr || length != 28) return;
    float eye[3], direction[3];
    uint32_t type = 0;
    deserialize(data, length, type, eye[0], eye[1], eye[2], direction[0], direction[1], direction[2]);
    for (int axis = 0; axis < 3; ++axis) {
        if (!std::isfinite(eye[axis]) || !std::isfinite(direction[axis])) return;
    }
    // The ray starts at this side's own eye point, so a peer cannot reach
    // beyond 8 blocks of where the player stands; an eye point the client
    // places elsewhere means the request is not about this player's view.
    const glm::dvec3 ownEye = getEyePos();
    if (!(glm::length(glm::dvec3(eye[0], eye[1], eye[2]) - ownEye) <= useEyeTolerance)) return;
    const glm::dvec3 view(direction[0], direction[1], direction[2]);
    const double viewLength = glm::length(view);
    if (!(viewLength > 1e-6) || !std::isfinite(viewLength)) return;
    const glm::dvec3 unit = view / viewLength;

    World::RayCastResult ray = localWorld.castRay(ownEye.x, ownEye.y, ownEye.z, unit.x, unit.y, unit.z, reach);
    if (!ray.hit) return;
    ItemStack& held = holdingStack();
    if (isCrouching()) {
        if (const Item* item = held.getItem()) item->onUse(localWorld, *this, held, ray.x, ray.y, ray.z, ray.side);
    } else {
        localWorld.getBlockAt(ray.x, ray.y, ray.z)->onInteract(localWorld, *this, ray.x, ray.y, ray.z, ray.side);
    }
    sendSlotUpdate(selectedSlot, holdingStack());
}

void Player::onRightClick() {
    const glm::dvec3 eye = getEyePos();
    const glm::vec3 forward = getForwardVector();
    sendMessage(serialize(uint32_t(MessageType::Use), float(eye.x), float(eye.y), float(eye.z), forward.x,
                          forward.y, forward.z));
}

void Player::onSetHUD(int key) {
    // Keys 1..9 pick slots 0..8, key 0 (and 10) slot 9; nothing else is a hotbar slot.
    if (key < 0 || key > hotbarSlots) return;
    selectedSlot = key == 0 ? hotbarSlots - 1 : key - 1;
    sendMessage(serialize(uint32_t(MessageType::SelectSlot), uint32_t(selectedSlot)));
}

void Player::onOpenInventory() { sendPlayerMessage(MessageType::OpenInventory); }

bool Player::isHoldingScrewdriver() {
    const ItemStack& held = holdingStack();
    return !held.isEmpty() && held.getItem() != nullptr && held.getItem()->name == "main:screwdriver";
}
