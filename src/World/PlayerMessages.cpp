// Receiving and sending player messages. The same rules run on every side;
// messages arrive from a peer, so every length, index and name is checked.
//
// On an authoritative world the messages that only that side sends (slot
// update, open controller, dig state) can only have come from a client when
// they arrive, and are dropped: a client must not write its own inventory,
// controller or dig progress. In a single-player world the player's own
// messages of these types come back to it and are dropped as well, which
// changes nothing, since the player already holds what they carry.
#include <cmath>
#include <cstring>

#include "Controller/ControllerRegistry.h"
#include "World/LocalWorld.h"
#include "World/Player.h"
#include "World/World.h"

namespace {

uint32_t readU32(const uint8_t* data) {
    uint32_t value = 0;
    serial::decodeOne(data, 4, value);
    return value;
}

uint64_t readU64(const uint8_t* data) {
    uint64_t value = 0;
    serial::decodeOne(data, 8, value);
    return value;
}

// The NUL-terminated name at `data`; its length, or nothing when no NUL lies
// within `size` bytes.
std::optional<size_t> nameLength(const uint8_t* data, uint64_t size) {
    const void* end = std::memchr(data, 0, size);
    if (end == nullptr) return std::nullopt;
    return size_t(static_cast<const uint8_t*>(end) - data);
}

std::optional<DigState> decodeDigState(const uint8_t* data) {
    DigState state;
    deserialize(data, DigState::byteSize, state.digging, state.x, state.y, state.z, state.progress, state.power,
                state.hardness);
    if (!std::isfinite(state.progress) || !std::isfinite(state.power) || !std::isfinite(state.hardness)) {
        return std::nullopt;
    }
    return state;
}

}  // namespace

void Player::onMessage(const uint8_t* data, uint64_t length) {
    if (data == nullptr || length < 4) return;
    const bool authoritative = world.isLocal();
    switch (MessageType(readU32(data))) {
    case MessageType::SelectSlot:
        if (length != 8) break;
        if (uint32_t slot = readU32(data + 4); slot < uint32_t(hotbarSlots)) selectedSlot = int32_t(slot);
        return;
    case MessageType::SlotUpdate: {
        if (authoritative || length <= 8) return;
        uint32_t slot = readU32(data + 4);
        if (slot >= uint32_t(numSlots)) return;
        ItemStack stack;
        if (serial::decodeOne(data + 8, length - 8, stack) != length - 8) return;
        inventory[slot] = std::move(stack);
        return;
    }
    case MessageType::OpenController: {
        if (authoritative) return;
        std::optional<size_t> size = nameLength(data + 4, length - 4);
        if (!size || length != 5 + *size) return;
        std::string controllerName(reinterpret_cast<const char*>(data + 4), *size);
        endController();
        controller = controllerRegistry.createController(this, controllerName);
        return;
    }
    case MessageType::CloseController:
        endController();
        return;
    case MessageType::ControllerCall: {
        if (length <= 12 || !controller) return;
        std::optional<size_t> size = nameLength(data + 12, length - 12);
        // At least one argument byte must follow the name's NUL.
        if (!size || 12 + *size + 1 >= length) return;
        std::string command(reinterpret_cast<const char*>(data + 12), *size);
        const uint64_t argumentsAt = 12 + *size + 1;
        Bytes arguments(data + argumentsAt, data + length);
        controller->dispatch(readU64(data + 4), command, arguments.data(), arguments.size());
        return;
    }
    case MessageType::ControllerReturn: {
        if (length <= 12 || !controller) return;
        Bytes result(data + 12, data + length);
        controller->resolve(readU64(data + 4), result.data(), result.size());
        return;
    }
    case MessageType::OpenInventory:
        if (controller) return;
        if (auto opened = controllerRegistry.createController(this, "main:PlayerInventoryController")) {
            openController(std::move(opened), "main:PlayerInventoryController");
        }
        return;
    case MessageType::DigState:
        if (authoritative) return;
        if (length != 4 + DigState::byteSize) break;
        if (std::optional<DigState> state = decodeDigState(data + 4)) digState = *state;
        return;
    default:
        break;
    }
    world.onPlayerMessage(*this, data, length);
}

void Player::sendPlayerMessage(MessageType type, const uint8_t* data, uint64_t length) {
    Bytes message;
    message.reserve(4 + length);
    serializeInto(message, uint32_t(type));
    if (length > 0) message.insert(message.end(), data, data + length);
    sendMessage(message);
}

void Player::sendPlayerMessage(MessageType type, const Bytes& payload) {
    sendPlayerMessage(type, payload.data(), payload.size());
}

void Player::sendSlotUpdate(int slot, const ItemStack& stack) {
    sendMessage(serialize(uint32_t(MessageType::SlotUpdate), uint32_t(slot), stack));
}

void Player::onSlotUpdated(int slot) {
    if (slot < 0 || slot >= numSlots) return;
    sendSlotUpdate(slot, inventory[slot]);
}

void Player::sendChat(const std::string& text) {
    sendPlayerMessage(MessageType::Chat, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void Player::sendDigUpdate() {
    sendMessage(serialize(uint32_t(MessageType::DigState), digState.digging, digState.x, digState.y, digState.z,
                          digState.progress, digState.power, digState.hardness));
}

void Player::openController(std::unique_ptr<Controller> opened, const std::string& controllerName) {
    controller = std::move(opened);
    Bytes payload(controllerName.begin(), controllerName.end());
    payload.push_back(0);
    sendPlayerMessage(MessageType::OpenController, payload);
}

void Player::disconnectController() {
    endController();
    sendPlayerMessage(MessageType::CloseController);
}

void Player::endController() {
    controller.reset();
    if (!world.isLocal()) {
        // The authoritative side keeps the stack and puts it back itself.
        cursorStack = ItemStack();
        return;
    }
    if (cursorStack.isEmpty()) return;
    ItemStack rest = std::move(cursorStack);
    cursorStack = ItemStack();
    insertStack(rest);
    if (rest.isEmpty()) return;
    if (auto* local = dynamic_cast<LocalWorld*>(&world)) {
        local->dropStack(float(position.x), float(position.y), float(position.z), std::move(rest));
    }
}
