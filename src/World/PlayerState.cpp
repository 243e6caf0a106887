// The player's state bytes (its file and its log-in answer) and the state
// message. Both come from files and peers: every number and count is checked.
#include <cmath>

#include "World/Player.h"

namespace {

struct Motion {
    glm::dvec3 position{0.0};
    glm::vec3 velocity{0.0f};
    float yaw = 0, pitch = 0;

    bool isFinite() const {
        for (int axis = 0; axis < 3; ++axis) {
            if (!std::isfinite(position[axis]) || !std::isfinite(velocity[axis])) return false;
        }
        return std::isfinite(yaw) && std::isfinite(pitch);
    }
};

void encodeMotion(Bytes& out, const Motion& m) {
    serializeInto(out, m.position.x, m.position.y, m.position.z, m.velocity.x, m.velocity.y, m.velocity.z, m.yaw,
                  m.pitch, uint32_t(0));
}

// Reads the 48 bytes of position, velocity, yaw, pitch and the reserved word.
Motion decodeMotion(const uint8_t* data) {
    Motion m;
    uint32_t reserved = 0;
    deserialize(data, Player::stateHeaderSize, m.position.x, m.position.y, m.position.z, m.velocity.x,
                m.velocity.y, m.velocity.z, m.yaw, m.pitch, reserved);
    return m;
}

// The player's slots as plain values, for working out a change without
// making it.
struct InventoryCopy : IInventory {
    explicit InventoryCopy(const std::array<ItemStack, Player::numSlots>& slots) : slots(slots) {}
    int getNumSlots() const override { return Player::numSlots; }
    ItemStack getStackInSlot(int slot) const override {
        return slot >= 0 && slot < Player::numSlots ? slots[size_t(slot)] : ItemStack();
    }
    void setStackInSlot(int slot, ItemStack stack) override {
        if (slot >= 0 && slot < Player::numSlots) slots[size_t(slot)] = std::move(stack);
    }
    bool isAllowedStackInSlot(int slot, const ItemStack&) const override {
        return slot >= 0 && slot < Player::numSlots;
    }

    std::array<ItemStack, Player::numSlots> slots;
};

}  // namespace

void Player::encodeState(Bytes& out, const std::array<ItemStack, numSlots>& slots) const {
    encodeMotion(out, {position, velocity, yaw, pitch});
    serializeInto(out, uint32_t(numSlots));
    for (const ItemStack& stack : slots) serializeInto(out, stack);
    serializeInto(out, name);
}

void Player::serializeState(Bytes& out) { encodeState(out, inventory); }

ItemStack Player::serializeStateAsClosed(Bytes& out) const {
    ItemStack rest = cursorStack;
    if (rest.isEmpty()) {
        encodeState(out, inventory);
        return rest;
    }
    // The same placement as closing (Player::endController): insertStack
    // over a copy of the slots, which tells nobody.
    InventoryCopy closed(inventory);
    closed.insertStack(rest);
    encodeState(out, closed.slots);
    return rest;
}

uint64_t Player::deserializeState(const uint8_t* data, uint64_t length) {
    if (data == nullptr || length < stateHeaderSize) return 0;
    Motion motion = decodeMotion(data);
    // Non-finite motion would poison every later tick: refuse the whole state.
    if (!motion.isFinite()) return 0;
    // The motion stays applied even when the rest fails.
    position = motion.position;
    velocity = motion.velocity;
    yaw = motion.yaw;
    pitch = motion.pitch;
    if (length == stateHeaderSize) return 0;

    const uint8_t* rest = data + stateHeaderSize;
    const uint64_t restLength = length - stateHeaderSize;
    int32_t count = 0;
    uint64_t used = serial::decodeCount(rest, restLength, count);
    // Everything else indexes slots 0..49.
    if (used == 0 || count != numSlots) return 0;
    std::array<ItemStack, numSlots> slots;
    for (ItemStack& stack : slots) {
        if (used >= restLength) return 0;
        uint64_t n = serial::decodeOne(rest + used, restLength - used, stack);
        if (n == 0) return 0;
        used += n;
    }
    std::string newName;
    if (used >= restLength) return 0;
    uint64_t n = serial::decodeOne(rest + used, restLength - used, newName);
    if (n == 0) return 0;
    used += n;
    inventory = std::move(slots);
    name = std::move(newName);
    return stateHeaderSize + used;
}

Bytes Player::encodeStateMessage() const {
    Bytes out;
    out.reserve(stateMessageSize);
    serializeInto(out, uint32_t(MessageType::State), uint32_t(0));
    encodeMotion(out, {position, velocity, yaw, pitch});
    serializeInto(out, controlFlags, uint32_t(0));
    return out;
}

void Player::sendStateMessage() { sendMessage(encodeStateMessage()); }

std::optional<PlayerStateMessage> Player::decodeStateMessage(const uint8_t* data, uint64_t length) {
    if (data == nullptr || length != stateMessageSize) return std::nullopt;
    uint32_t type = 0;
    deserialize(data, 4, type);
    if (type != uint32_t(MessageType::State)) return std::nullopt;
    Motion motion = decodeMotion(data + 8);
    if (!motion.isFinite()) return std::nullopt;
    PlayerStateMessage message;
    message.position = motion.position;
    message.velocity = motion.velocity;
    message.yaw = motion.yaw;
    message.pitch = motion.pitch;
    deserialize(data + 56, 4, message.controlFlags);
    return message;
}
