#include "World/Player.h"

#include "Core/Clock.h"
#include "World/World.h"

const glm::vec3 Player::successChatColor(0.0f, 0.8f, 0.0f);
const glm::vec3 Player::errorChatColor(0.8f, 0.0f, 0.0f);
const glm::vec3 Player::cmdEchoColor(1.0f, 1.0f, 0.5f);

Player::Player(World& world, std::string type, uint64_t id, std::string name)
    : Entity(world, std::move(type), id), name(std::move(name)) {}

void Player::update() {
    if (controller) controller->update();
    world.onPlayerUpdateBegins(*this);
    world.onPlayerUpdateOver(*this);
}

// Drawn by the client's world renderer.
void Player::draw(GraphicsContext&, WorldDisplay&) {}

void Player::onMessage(const uint8_t* data, uint64_t length) {
    uint32_t type = 0;
    if (deserialize(data, length, type) == 0) return;
    if (type == uint32_t(MessageType::SelectSlot) && length == 8) {
        uint32_t slot = 0;
        serial::decodeOne(data + 4, 4, slot);
        selectedSlot = int32_t(slot);
        return;
    }
    world.onPlayerMessage(*this, data, length);
}

void Player::serializeState(Bytes& out) {
    serializeInto(out, position.x, position.y, position.z, velocity.x, velocity.y, velocity.z, yaw, pitch,
                  uint32_t(0), uint32_t(numSlots));
    for (const ItemStack& stack : inventory) serializeInto(out, stack);
    serializeInto(out, name);
}

uint64_t Player::deserializeState(const uint8_t* data, uint64_t length) {
    uint32_t reserved = 0, slots = 0;
    glm::dvec3 newPosition;
    glm::vec3 newVelocity;
    float newYaw = 0, newPitch = 0;
    uint64_t position = deserialize(data, length, newPosition.x, newPosition.y, newPosition.z, newVelocity.x,
                                    newVelocity.y, newVelocity.z, newYaw, newPitch, reserved, slots);
    if (position == 0 || slots != numSlots) return 0;
    std::array<ItemStack, numSlots> newInventory;
    for (ItemStack& stack : newInventory) {
        if (position >= length) return 0;
        uint64_t used = serial::decodeOne(data + position, length - position, stack);
        if (used == 0) return 0;
        position += used;
    }
    std::string newName;
    if (position >= length) return 0;
    uint64_t used = serial::decodeOne(data + position, length - position, newName);
    if (used == 0) return 0;
    this->position = newPosition;
    velocity = newVelocity;
    yaw = newYaw;
    pitch = newPitch;
    inventory = std::move(newInventory);
    name = std::move(newName);
    return position + used;
}

ItemStack Player::getStackInSlot(int slot) const {
    if (slot < 0 || slot >= numSlots) return ItemStack();
    return inventory[slot];
}

void Player::setStackInSlot(int slot, ItemStack stack) {
    if (slot < 0 || slot >= numSlots) return;
    inventory[slot] = std::move(stack);
}

bool Player::isAllowedStackInSlot(int slot, const ItemStack&) const { return slot >= 0 && slot < numSlots; }

ItemStack& Player::holdingStack() {
    if (selectedSlot < 0 || selectedSlot >= numSlots) selectedSlot = 0;
    return inventory[selectedSlot];
}

void Player::sendSlotUpdate(int slot, const ItemStack& stack) {
    Bytes message = serialize(uint32_t(MessageType::SlotUpdate), uint32_t(slot), stack);
    sendMessage(message);
}

void Player::writeChat(const std::string& text, const glm::vec3& color) {
    chatLines.push_back({color, text, uint32_t(getTicksMs())});
    while (chatLines.size() > maxChatLines) chatLines.pop_front();
}
