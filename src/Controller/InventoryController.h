#pragma once
// The controller of the player's inventory window (crafting level 0), of the
// construction table's window (level 1) and the base of every machine
// window but the pump's.
//
// Slot numbers: 0 to 49 the player's inventory (0 to 9 the hotbar), 50 to 99
// nothing, 100 + n slot n of the bound machine. The machine's slots are
// mirrored to the client as the bound stacks, sent only when they change.
//
// The stack on the cursor (the held stack) is Player::cursorStack. A click
// carries the client's copy, but the authoritative side works on its own
// and answers with it, so no client can make, copy or lose items by what it
// claims to hold. Likewise the pushes (bound-stack count and contents, the
// machine states of the subclasses) change nothing where they arrive at an
// authoritative side.
//
// A window has a place: the bound machine's cell, or the construction
// table's. When the machine leaves the world, the table is broken or the
// player walks out of reach, every click and command is refused and the
// window closes at the next update.
#include <memory>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "Controller/Controller.h"
#include "Controller/ItemSlotHost.h"
#include "Item/ItemRecipe.h"
#include "Item/ItemStack.h"

class Block;
class IInventory;
class Machine;

class InventoryController : public Controller, public ItemSlotHost {
public:
    static constexpr int firstMachineSlot = 100;
    // How far the eye may be from the centre of the window's cell.
    static constexpr double windowReach = 10.0;
    // Ticks a click may wait for its answer before the window takes clicks again.
    static constexpr int clickTimeoutTicks = 300;
    // The most bound stacks a client mirrors (the largest machine has 60).
    static constexpr uint32_t maxBoundStacks = 256;

    static const glm::vec4 rechargeHighlightColor;

    InventoryController(Player* player, ItemRecipe::Level level);

    // Authoritative starts: the player's own inventory, and the construction
    // table at its cell.
    void onConnect() {}
    void onConnect(ItemRecipe::Level newLevel, glm::ivec3 tableCell);
    // Binds a machine's slots (an IInventory) and tells the client their
    // number; a null machine or one without slots closes the window.
    void bindMachine(std::shared_ptr<Machine> bound);

    void update() override;
    bool isBusy() override;

    // ItemSlotHost.
    ItemStack getStack(int slot) override;
    glm::vec4 getSlotHighlight(int slot, const ItemStack& stack) override;
    void getExtraToolTipLines(int slot, const ItemStack& stack, ToolTip& tip) override;
    void onSlotLeftClick(int slot) override { onSlotLeftClick(slot, shiftKeyDown && shiftKeyDown()); }
    void onSlotRightClick(int slot) override;
    // A left click with Shift held moves the stack across (shiftClick).
    void onSlotLeftClick(int slot, bool shift);

    ItemRecipe::Level getLevel() const { return level; }
    size_t getBoundStackCount() const { return boundStacks.size(); }
    bool isClickPending() const { return busy; }
    // The client installs its keyboard's Shift state here.
    static bool (*shiftKeyDown)();

    Command<ItemStack, uint32_t, ItemStack> leftClickWithStack;
    Command<ItemStack, uint32_t, ItemStack> rightClickWithStack;
    Command<uint32_t, uint32_t> shiftClick;
    Command<uint32_t, uint32_t> execRecipe;
    Command<uint32_t, uint32_t> setBoundStackCount;
    Command<uint32_t, uint32_t, ItemStack> updateBoundStack;

protected:
    // Whether the window still has its place (authoritative side): its
    // machine in the world, the table standing, the player within reach.
    bool isWindowUsable();
    // The bound machine's slots, or null when none is bound or usable.
    IInventory* usableMachine();
    std::shared_ptr<Machine> machine;

private:
    ItemStack click(uint32_t slot, bool right);
    uint32_t moveAcross(uint32_t slot);
    uint32_t craft(uint32_t recipeId);
    void startClick();

    bool busy = false;
    int busyTicks = 0;
    ItemRecipe::Level level;
    IInventory* machineSlots = nullptr;
    std::vector<ItemStack> boundStacks;
    // The window's cell and, for the construction table, the block that
    // must still stand there.
    std::optional<glm::ivec3> cell;
    const Block* tableBlock = nullptr;
};
