/*
 * Implements the shared inventory window. Slot clicks, shift-moves and crafting travel as commands
 * that the authoritative side answers, and the bound machine's slots are mirrored to clients. On a
 * client, a left or right click marks the window busy and sends the command; the reply sets the
 * cursor stack and frees the window, or a timeout frees it. On the authoritative side, update
 * closes the window once it has lost its place; otherwise it pushes each machine slot that differs
 * from its bound copy. bindMachine sizes the bound copies and sends their count, and must run
 * before any mirroring happens.
 */
#include "Controller/InventoryController.h"

#include <glm/geometric.hpp>

#include "Item/IInventory.h"
#include "Item/ItemRecipeRegistry.h"
#include "Machine/Machine.h"
#include "World/Player.h"
#include "World/World.h"

const glm::vec4 InventoryController::rechargeHighlightColor{1.0f, 0.2176f, 0.0f, 1.0f};
// Null until the client installs it; a null pointer reads as Shift being up.
bool (*InventoryController::shiftKeyDown)() = nullptr;

InventoryController::InventoryController(Player* player, ItemRecipe::Level level)
    : Controller(player),
      leftClickWithStack(this, "main:InventoryController:leftClickWithStack",
                         [this](uint32_t slot, ItemStack) { return click(slot, false); }),
      rightClickWithStack(this, "main:InventoryController:rightClickWithStack",
                          [this](uint32_t slot, ItemStack) { return click(slot, true); }),
      shiftClick(this, "main:InventoryController:shiftClick", [this](uint32_t slot) { return moveAcross(slot); }),
      execRecipe(this, "main:InventoryController:execRecipe", [this](uint32_t id) { return craft(id); }),
      setBoundStackCount(this, "main:InventoryController:setBoundStackCount",
                         [this](uint32_t count) {
                             // The authoritative side sized them itself; a
                             // client gets at most what any machine has.
                             if (!isAuthoritative()) boundStacks.assign(std::min(count, maxBoundStacks), ItemStack());
                             return 0u;
                         }),
      updateBoundStack(this, "main:InventoryController:updateBoundStack",
                       [this](uint32_t index, ItemStack stack) {
                           // Indices beyond the count last received are dropped rather than
                           // growing the vector.
                           if (!isAuthoritative() && index < boundStacks.size()) boundStacks[index] = std::move(stack);
                           return 0u;
                       }),
      level(level) {}

void InventoryController::onConnect(ItemRecipe::Level newLevel, glm::ivec3 tableCell) {
    level = newLevel;
    cell = tableCell;
    // The block standing at the cell is remembered so isWindowUsable can tell when something else
    // stands there.
    tableBlock = player->world.getBlockAt(tableCell.x, tableCell.y, tableCell.z);
}

void InventoryController::bindMachine(std::shared_ptr<Machine> bound) {
    machine = std::move(bound);
    // A machine that exposes no slots is treated the same as no machine at all.
    machineSlots = dynamic_cast<IInventory*>(machine.get());
    if (!machine || !machineSlots) {
        machine.reset();
        machineSlots = nullptr;
        requestClose();
        return;
    }
    cell = glm::ivec3(machine->x, machine->y, machine->z);
    // Filling with empty stacks means the first update pushes every slot that is not empty.
    boundStacks.assign(size_t(machineSlots->getNumSlots()), ItemStack());
    setBoundStackCount.send(uint32_t(boundStacks.size()));
}

bool InventoryController::isWindowUsable() {
    if (isCloseRequested()) return false;
    if (!cell) return true;  // the player's own inventory goes wherever the player goes
    if (machine && !machine->isInWorld()) return false;
    if (tableBlock && player->world.getBlockAt(cell->x, cell->y, cell->z) != tableBlock) return false;
    // Reach is measured from the eye to the cell's centre: for cell (2,0,5), that is
    // (2.5,0.5,5.5).
    const glm::dvec3 centre = glm::dvec3(*cell) + glm::dvec3(0.5);
    return glm::length(player->getEyePos() - centre) <= windowReach;
}

IInventory* InventoryController::usableMachine() { return isWindowUsable() ? machineSlots : nullptr; }

void InventoryController::update() {
    if (!isAuthoritative()) {
        // A click whose answer never came frees the window after a while.
        if (busy && ++busyTicks >= clickTimeoutTicks) busy = false;
        return;
    }
    if (!isWindowUsable()) {
        requestClose();
        return;
    }
    // The player's own window and the construction table have no machine slots to mirror.
    if (!machineSlots) return;
    for (size_t i = 0; i < boundStacks.size(); ++i) {
        ItemStack current = machineSlots->getStackInSlot(int(i));
        if (current == boundStacks[i]) continue;
        boundStacks[i] = current;
        updateBoundStack.send(uint32_t(i), current);
    }
}

// A stack on the cursor also counts as busy, not only a pending click.
bool InventoryController::isBusy() { return busy || !player->cursorStack.isEmpty(); }

ItemStack InventoryController::getStack(int slot) {
    // Slot 103 reads bound stack 3. A machine slot past the mirrored count, or a number outside
    // both ranges, gives an empty stack.
    if (slot >= firstMachineSlot && size_t(slot - firstMachineSlot) < boundStacks.size()) {
        return boundStacks[size_t(slot - firstMachineSlot)];
    }
    if (slot >= 0 && slot < player->getNumSlots()) return player->getStackInSlot(slot);
    return ItemStack();
}

glm::vec4 InventoryController::getSlotHighlight(int, const ItemStack&) { return {0, 0, 0, 0}; }

void InventoryController::getExtraToolTipLines(int, const ItemStack&, ToolTip&) {}

ItemStack InventoryController::click(uint32_t slot, bool right) {
    // The held stack is this side's own; the one the call carried is ignored.
    ItemStack& held = player->cursorStack;
    // A refused click answers with the unchanged held stack, so the client's cursor snaps back to
    // it.
    if (!isAuthoritative() || !isWindowUsable()) return held;
    auto merge = [right](ItemStack& target, ItemStack& from) {
        if (right) {
            target.rightMergeFrom(from);
        } else {
            target.leftMergeFrom(from);
        }
    };
    // Player slots take whatever the merge leaves, with no allowed-stack check.
    if (slot < uint32_t(player->getNumSlots())) {
        ItemStack target = player->getStackInSlot(int(slot));
        merge(target, held);
        player->setStackInSlot(int(slot), std::move(target));
        return held;
    }
    IInventory* slots = usableMachine();
    if (slot < uint32_t(firstMachineSlot) || !slots) return held;
    const uint32_t n = slot - uint32_t(firstMachineSlot);
    if (n >= uint32_t(slots->getNumSlots())) return held;
    ItemStack target = slots->getStackInSlot(int(n));
    // The merge works on a copy of the held stack, so a refused placement leaves the cursor
    // untouched.
    ItemStack newHeld = held;
    merge(target, newHeld);
    // The test is on the slot's new content: an output slot can be emptied
    // by a click but not filled.
    if (!slots->isAllowedStackInSlot(int(n), target)) return held;
    slots->setStackInSlot(int(n), std::move(target));
    held = std::move(newHeld);
    return held;
}

uint32_t InventoryController::moveAcross(uint32_t slot) {
    // Only the authoritative side moves stacks, and only while a machine is bound and usable.
    IInventory* slots = isAuthoritative() ? usableMachine() : nullptr;
    if (!slots) return 0;
    if (slot < uint32_t(player->getNumSlots())) {
        ItemStack moving = player->getStackInSlot(int(slot));
        if (moving.isEmpty()) return 0;
        // Whatever remains in moving after the insert is written back, so items that were not
        // taken stay in the slot.
        slots->insertStack(moving);
        player->setStackInSlot(int(slot), std::move(moving));
    } else if (slot >= uint32_t(firstMachineSlot) && slot - uint32_t(firstMachineSlot) < uint32_t(slots->getNumSlots())) {
        const int n = int(slot - uint32_t(firstMachineSlot));
        ItemStack moving = slots->getStackInSlot(n);
        if (moving.isEmpty()) return 0;
        player->insertStack(moving);
        slots->setStackInSlot(n, std::move(moving));
    }
    // The reply is 0 in every case; the client uses it only to free the window.
    return 0;
}

uint32_t InventoryController::craft(uint32_t recipeId) {
    // Reply codes: 0 made, 1 unknown or above the window's level, 2 refused or not makeable.
    if (!isAuthoritative() || !isWindowUsable()) return 2;
    const ItemRecipe* recipe = itemRecipeRegistry.getRecipeByID(recipeId);
    // A recipe above the window's level is not offered here: as if there were none.
    if (recipe == nullptr || int32_t(recipe->identity.level) > int32_t(level)) return 1;
    if (!recipe->canBeMade(*player, *player)) return 2;
    recipe->make(*player, *player);
    return 0;
}

void InventoryController::startClick() {
    busy = true;
    busyTicks = 0;
}

void InventoryController::onSlotLeftClick(int slot, bool shift) {
    // Only one click may be pending; further clicks are dropped until the reply arrives or the
    // timeout passes.
    if (busy) return;
    startClick();
    if (shift) {
        // The reply's value is ignored; it only frees the window.
        shiftClick(uint32_t(slot))->then([this](uint32_t) { busy = false; });
        return;
    }
    leftClickWithStack(uint32_t(slot), player->cursorStack)->then([this](ItemStack held) {
        // The cursor takes the authoritative answer, whatever the client had sent.
        player->cursorStack = std::move(held);
        busy = false;
    });
}

void InventoryController::onSlotRightClick(int slot) {
    if (busy) return;
    startClick();
    rightClickWithStack(uint32_t(slot), player->cursorStack)->then([this](ItemStack held) {
        player->cursorStack = std::move(held);
        busy = false;
    });
}
