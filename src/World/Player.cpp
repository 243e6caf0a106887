/*
 * Holds the Player members that need no other side: the chat colours, construction, drawing
 * through the client's drawer, slot access limited to 0..49, and the bounded chat history.
 */
#include "World/Player.h"

#include "Core/Clock.h"
#include "World/ClientDrawing.h"
#include "World/World.h"

const glm::vec3 Player::successChatColor(0.0f, 0.8f, 0.0f);
const glm::vec3 Player::errorChatColor(0.8f, 0.0f, 0.0f);
const glm::vec3 Player::cmdEchoColor(1.0f, 1.0f, 0.5f);

Player::Player(World& world, std::string type, uint64_t id, std::string name)
    : Entity(world, std::move(type), id), name(std::move(name)) {}

Player::~Player() = default;

void Player::draw(GraphicsContext& context, WorldRenderer& display) {
    // Where clientDrawing gives no drawer, the player draws nothing.
    if (ClientDrawing* drawing = clientDrawing()) drawing->drawEntity(context, display, *this);
}

ItemStack Player::getStackInSlot(int slot) const {
    if (slot < 0 || slot >= numSlots) return ItemStack();
    return inventory[slot];
}

void Player::setStackInSlot(int slot, ItemStack stack) {
    if (slot < 0 || slot >= numSlots) return;
    inventory[slot] = std::move(stack);
    // The stored copy is sent, since the argument was moved from.
    sendSlotUpdate(slot, inventory[slot]);
}

bool Player::isAllowedStackInSlot(int slot, const ItemStack&) const { return slot >= 0 && slot < numSlots; }

ItemStack& Player::holdingStack() {
    // Only hotbar slots are ever selected; anything else set directly falls back.
    if (selectedSlot < 0 || selectedSlot >= numSlots) selectedSlot = 0;
    return inventory[selectedSlot];
}

void Player::writeChat(const std::string& text, const glm::vec3& color) {
    if (sendChatToClient) sendChatToClient(text, color);
    // The line is kept here even when it is also sent to the client, and the millisecond clock is
    // cut to 32 bits.
    chatLines.push_back({color, text, uint32_t(getTicksMs())});
    while (chatLines.size() > maxChatLines) chatLines.pop_front();
}
