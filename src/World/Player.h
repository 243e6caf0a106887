#pragma once
// The entity of one person in a world: an Entity of type "main:player" that is
// also an inventory of 50 slots (slots 0-9 are the hotbar). It carries the eye
// position, motion and view angles, the input flags, the selected slot, the
// dig state, the chat lines, the name and permission bits, and at most one
// open controller.
//
// One class serves every side: the single player's world (where messages the
// player sends come straight back to it), the server (one per connected user)
// and the client (its own user and copies of the other players). Whatever
// reaches the other side goes as a player message, a u32 MessageType and a
// payload; onMessage applies the same rules wherever it runs.
//
// Files: Player.cpp (data, inventory, chat lines), PlayerState.cpp (state
// bytes and the state message), PlayerMessages.cpp (receiving and sending
// messages), PlayerMovement.cpp (the tick's movement, collision, camera),
// PlayerDigging.cpp (digging, use, slots, controllers), PlayerCommands.cpp
// (chat commands). Everything runs on the thread that updates the world.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "Block/BoundingBox.h"
#include "Controller/Controller.h"
#include "Item/IInventory.h"
#include "Item/ITool.h"
#include "Item/ItemStack.h"
#include "World/Entity.h"

class Machine;

namespace ControlFlag {
constexpr uint32_t Left = 0x001;
constexpr uint32_t Right = 0x002;
constexpr uint32_t Forward = 0x004;
constexpr uint32_t Back = 0x008;
constexpr uint32_t Jump = 0x010;
constexpr uint32_t Dig = 0x020;
constexpr uint32_t Crouch = 0x040;
// The server refused this player's position and waits for the client to take
// the server's.
constexpr uint32_t ResyncPending = 0x080;
constexpr uint32_t Sprint = 0x100;
}  // namespace ControlFlag

// Bits of Player::permissions. A single-player world grants all 64 bits.
namespace UserPermission {
constexpr uint64_t ArbitraryTeleport = 1;
constexpr uint64_t ApproveNewUsers = 2;
constexpr uint64_t ConfigServer = 4;
constexpr uint64_t SetTimeOfDay = 8;
constexpr uint64_t GiveSelfItems = 16;
constexpr uint64_t Noclip = 32;
}  // namespace UserPermission

struct ChatLine {
    glm::vec3 color;
    std::string text;
    uint32_t time;  // program clock in ms when written
};

// The block a player digs. Also the 28-byte payload of the dig state message.
struct DigState {
    static constexpr uint64_t byteSize = 28;

    uint32_t digging = 0;  // 0 or 1
    int32_t x = 0, y = 0, z = 0;
    float progress = 0;  // grows by `power` each tick
    float power = 0;
    float hardness = 0;  // progress that breaks the target

    bool operator==(const DigState&) const = default;
};

// What a state message (type 3) carries besides the type and reserved bytes.
struct PlayerStateMessage {
    glm::dvec3 position{0.0};
    glm::vec3 velocity{0.0f};
    float yaw = 0;
    float pitch = 0;
    uint32_t controlFlags = 0;
};

class Player : public Entity, public IInventory {
public:
    static constexpr int numSlots = 50;
    static constexpr int hotbarSlots = 10;
    static constexpr size_t maxChatLines = 15;
    // Position, velocity, yaw, pitch and 4 reserved bytes.
    static constexpr uint64_t stateHeaderSize = 48;
    static constexpr uint64_t stateMessageSize = 64;
    static constexpr double reach = 8.0;
    // How far the eye point of a use request may lie from the player's own.
    static constexpr double useEyeTolerance = 1.5;

    enum class MessageType : uint32_t {
        Use = 0,
        SelectSlot = 1,
        SlotUpdate = 2,
        State = 3,
        OpenController = 4,
        CloseController = 5,
        ControllerCall = 6,
        ControllerReturn = 7,
        OpenInventory = 8,
        DigState = 9,
        Chat = 10,
    };

    // The bare hand: digs what can be dug by hand, one unit per tick.
    class HandTool : public ITool {
    public:
        bool canDig(const ItemStack& stack, Block& block) const override;
        float getPowerAgainst(const ItemStack& stack, Block& block) const override;
        void harvest(ItemStack& stack, LocalWorld& world, int x, int y, int z) const override;
    };
    static const HandTool handToolInstance;

    static const glm::vec3 successChatColor;
    static const glm::vec3 errorChatColor;
    static const glm::vec3 cmdEchoColor;

    Player(World& world, std::string type, uint64_t id, std::string name);
    ~Player() override;

    // Entity.
    void update() override;
    void draw(GraphicsContext& context, WorldRenderer& display) override;
    void onMessage(const uint8_t* data, uint64_t length) override;
    void serializeState(Bytes& out) override;
    uint64_t deserializeState(const uint8_t* data, uint64_t length) override;
    bool wouldCollideWith(int x, int y, int z) override;
    // The state bytes a save keeps: the player as closing the open window
    // would leave it, the held stack put back into the inventory. Returns
    // what of the held stack would not fit (closing drops it where the
    // player stands). The player itself is not changed.
    ItemStack serializeStateAsClosed(Bytes& out) const;

    // Inventory. Slot numbers outside 0..49 read as empty and are not written.
    int getNumSlots() const override { return numSlots; }
    ItemStack getStackInSlot(int slot) const override;
    // Assigns and tells the other side (message 2).
    void setStackInSlot(int slot, ItemStack stack) override;
    bool isAllowedStackInSlot(int slot, const ItemStack& stack) const override;

    // The stack of the selected slot, for using in place.
    ItemStack& holdingStack();
    int getSelectedSlot() const { return selectedSlot; }
    std::string getName() const { return name; }
    bool hasPermission(uint64_t bit) const { return (permissions & bit) != 0; }

    // Messages.
    void sendPlayerMessage(MessageType type, const uint8_t* data, uint64_t length);
    void sendPlayerMessage(MessageType type, const Bytes& payload = {});
    void sendSlotUpdate(int slot, const ItemStack& stack);
    void onSlotUpdated(int slot);
    // The 64-byte state message with the player's state and control flags.
    Bytes encodeStateMessage() const;
    void sendStateMessage();
    // A state message of exactly 64 bytes whose numbers are all finite;
    // nothing otherwise.
    static std::optional<PlayerStateMessage> decodeStateMessage(const uint8_t* data, uint64_t length);

    // Chat.
    // Adds a chat line, keeping the newest 15; a server-side player also
    // sends it to its client.
    void writeChat(const std::string& text, const glm::vec3& color);
    // Sends a chat text to the authoritative side (message 10).
    void sendChat(const std::string& text);
    // Runs one chat command (the text without its leading "/").
    void processCommand(const std::string& text);

    // Movement and geometry.
    // True when no block near the box at `position` intersects it.
    bool canGoTo(const glm::dvec3& position);
    // canGoTo, and a crouching player keeps support within 0.6 below.
    bool canMoveTo(const glm::dvec3& position);
    bool isCornerColliding(const BoundingBox<double>& box, double x, double y, double z);
    static BoundingBox<double> getBoundingBox(const glm::vec3& position);
    void onJump();
    bool isCrouching() const { return (controlFlags & ControlFlag::Crouch) != 0; }
    glm::mat4 getCameraTransform() const;
    // The sky's rotation: the world's solar angle about the axis the sun's
    // path is tilted by.
    glm::mat4 getSkyboxTransform() const;
    glm::vec3 getForwardVector() const;
    glm::vec3 getUpVector() const;
    glm::vec3 getRightVector() const;
    glm::dvec3 getEyePos() const;
    int getSideFacing2D() const;

    // Digging, use and slots.
    const ITool& getTool();
    bool canDig(int x, int y, int z);
    // One tick of digging; the local world runs it before the player moves.
    void updateDiggingState(LocalWorld& world);
    void sendDigUpdate();
    // The authoritative side's answer to a use request (message 0).
    void onUseRequest(LocalWorld& world, const uint8_t* data, uint64_t length);
    // Client requests.
    void onRightClick();
    void onSetHUD(int key);
    void onOpenInventory();
    bool isHoldingScrewdriver();

    // Controllers.
    // Opens a controller of class T for a machine on the authoritative side
    // and tells the client its name; nothing while another one is open.
    template <typename T>
    void connectController(const std::string& controllerName, std::shared_ptr<Machine> machine) {
        if (controller) return;
        auto made = std::make_unique<T>(this);
        T& opened = *made;
        openController(std::move(made), controllerName);
        opened.onConnect(std::move(machine));
    }
    // Makes the controller the open one and sends its name (message 4).
    void openController(std::unique_ptr<Controller> opened, const std::string& controllerName);
    // Closes the window on this side and tells the other (message 5).
    void disconnectController();
    // Ends the window on this side only. Whatever way a window ends, the
    // authoritative side puts the held stack back into the inventory and
    // drops what does not fit at the player; a client forgets its copy.
    void endController();

    uint64_t permissions = 0;
    int32_t selectedSlot = 0;
    std::string name;
    std::unique_ptr<Controller> controller;
    DigState digState;
    bool noclip = false;
    std::deque<ChatLine> chatLines;
    glm::dvec3 position{0.0, 0.0, 5.5};  // the eye point
    glm::vec3 velocity{0.0f};
    float yaw = 0;
    float pitch = 0;
    std::array<ItemStack, numSlots> inventory;
    // The server's sender of this player's chat lines to its client; empty
    // everywhere else.
    std::function<void(const std::string& text, const glm::vec3& color)> sendChatToClient;
    // The held stack: the stack on the cursor while an inventory window is
    // open. The authoritative side's copy is the one that counts.
    ItemStack cursorStack;
    uint32_t controlFlags = 0;
    // Set by the world at the start of each update when it holds, for this
    // player, every chunk next to the one at this origin: held chunks stay
    // in use and a loaded chunk never loads again, so once all are found
    // loaded they need no lookups until the player leaves that chunk.
    std::optional<glm::ivec3> surroundingsHeldAt;
    // The chunk in the middle of the box the world holds for this player:
    // the player's own, or a neighbour the player has just stepped into.
    std::optional<glm::ivec3> heldBoxChunk;

private:
    void encodeState(Bytes& out, const std::array<ItemStack, numSlots>& slots) const;
    // Movement steps of update().
    bool surroundingChunksLoaded();
    // The chunk whose surroundings were last found loaded while held.
    std::optional<glm::ivec3> surroundingsLoadedAt;
    void sanitizeMotion();
    void wrapYaw();
    void moveNoclip();
    void moveWithPhysics();
    void takeAxisSteps();
    bool isSupportedAt(const glm::dvec3& position);
    // Ends a dig in progress and tells the other side.
    void stopDigging();
};
