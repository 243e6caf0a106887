#pragma once
// The entity of one person in a world: an Entity of type "main:player" that is
// also an inventory of 50 slots (slots 0-9 are the hotbar). It carries the eye
// position, motion and view angles, the input flags, the selected slot, the
// chat lines, the name and permission bits, and at most one open controller.
//
// This holds the player's data, inventory, state bytes and the messages the
// world exchanges with it; movement physics, digging and chat commands build
// on it.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include <glm/vec3.hpp>

#include "Controller/Controller.h"
#include "Item/IInventory.h"
#include "Item/ItemStack.h"
#include "World/Entity.h"

namespace ControlFlag {
constexpr uint32_t Left = 0x001;
constexpr uint32_t Right = 0x002;
constexpr uint32_t Forward = 0x004;
constexpr uint32_t Back = 0x008;
constexpr uint32_t Jump = 0x010;
constexpr uint32_t Dig = 0x020;
constexpr uint32_t Crouch = 0x040;
constexpr uint32_t ResyncPending = 0x080;
constexpr uint32_t Sprint = 0x100;
}  // namespace ControlFlag

struct ChatLine {
    glm::vec3 color;
    std::string text;
    uint32_t time;  // program clock in ms when written
};

class Player : public Entity, public IInventory {
public:
    static constexpr int numSlots = 50;
    static constexpr size_t maxChatLines = 15;

    enum class MessageType : uint32_t {
        Use = 0,
        SelectSlot = 1,
        SlotUpdate = 2,
        State = 3,
        OpenController = 4,
        CloseController = 5,
        ControllerCall = 6,
        ControllerReturn = 7,
    };

    static const glm::vec3 successChatColor;
    static const glm::vec3 errorChatColor;
    static const glm::vec3 cmdEchoColor;

    Player(World& world, std::string type, uint64_t id, std::string name);

    void update() override;
    void draw(GraphicsContext& context, WorldDisplay& display) override;
    void onMessage(const uint8_t* data, uint64_t length) override;
    void serializeState(Bytes& out) override;
    uint64_t deserializeState(const uint8_t* data, uint64_t length) override;

    int getNumSlots() const override { return numSlots; }
    ItemStack getStackInSlot(int slot) const override;
    void setStackInSlot(int slot, ItemStack stack) override;
    bool isAllowedStackInSlot(int slot, const ItemStack& stack) const override;

    // The stack of the selected slot, for using in place.
    ItemStack& holdingStack();
    // Tells the player's client the content of a slot (message 2).
    void sendSlotUpdate(int slot, const ItemStack& stack);
    // Appends a chat line, keeping the newest 15.
    void writeChat(const std::string& text, const glm::vec3& color);

    uint64_t permissions = 0;
    int32_t selectedSlot = 0;
    std::string name;
    std::unique_ptr<Controller> controller;
    bool noclip = false;
    std::deque<ChatLine> chatLines;
    glm::dvec3 position{0.0, 0.0, 5.5};  // the eye point
    glm::vec3 velocity{0.0f};
    float yaw = 0;
    float pitch = 0;
    std::array<ItemStack, numSlots> inventory;
    ItemStack cursorStack;
    uint32_t controlFlags = 0;
};
