/*
 * Runs the engineering table's window on both sides. The authoritative side polls the bound table
 * each tick and pushes a full snapshot only when energy, progress, the switch or the table's
 * recipe counter has changed; a client stores what it receives. Requests to switch the table or to
 * choose a recipe take effect only on the authoritative side while the window is usable, and
 * recipe choices are rate-limited by a tick allowance. Until onConnect binds a table, update and
 * both commands do nothing.
 */
#include "Controller/EngineeringTableController.h"

#include "Item/IEnergyContainingItem.h"
#include "Item/Item.h"
#include "Item/ItemRecipeRegistry.h"
#include "Machine/MEngineeringTable.h"

EngineeringTableController::EngineeringTableController(Player* player)
    : InventoryController(player, ItemRecipe::Level::Inventory),
      updateTableState(this, "main:EngineeringTableController:updateTableState",
                       [this](int32_t energy, int32_t newProgress, bool on, std::vector<ItemStack> inputs,
                              ItemStack output, int32_t counter) {
                           // Snapshots arriving at an authoritative side are ignored, so a client
                           // cannot overwrite the table's real state.
                           if (!isAuthoritative()) {
                               storedEnergy = energy;
                               progress = newProgress;
                               switchedOn = on;
                               inputStacks = std::move(inputs);
                               outputStack = std::move(output);
                               recipeUpdateCounter = counter;
                           }
                           return 0u;
                       }),
      setSwitch(this, "main:EngineeringTableController:setSwitch",
                [this](bool on) {
                    if (isAuthoritative() && table && isWindowUsable()) {
                        table->setSwitch(on);
                        switchedOn = on;
                    }
                    return 0u;
                }),
      setRecipe(this, "main:EngineeringTableController:setRecipe", [this](uint32_t id) {
          if (!isAuthoritative() || !table || !isWindowUsable()) return 0u;
          const ItemRecipe* recipe = itemRecipeRegistry.getRecipeByID(id);
          // A recipe above the table's level is refused just like an unknown ID; levels are
          // compared as int32 values.
          if (recipe == nullptr || int32_t(recipe->identity.level) > int32_t(tableLevel)) return 0u;
          // A choice that the allowance does not grant is dropped rather than queued; the
          // allowance is refilled by tick in update.
          if (recipeAllowance.take()) table->setRecipe(id);
          return 0u;
      }) {}

void EngineeringTableController::onConnect(std::shared_ptr<Machine> bound) {
    bindMachine(bound);
    // A machine that is not an MEngineeringTable leaves table null, which makes update and both
    // commands no-ops.
    table = std::dynamic_pointer_cast<MEngineeringTable>(bound);
}

void EngineeringTableController::update() {
    InventoryController::update();
    if (!isAuthoritative() || !table || isCloseRequested()) return;
    // The allowance advances only while the window is open on the authoritative side, so choices
    // are paced by server ticks.
    recipeAllowance.tick();
    // Input and output stacks are not compared here; they are refreshed and sent only when one of
    // these four values moves.
    if (storedEnergy == table->getStoredEnergy() && progress == table->getProgress() &&
        switchedOn == table->isSwitchedOn() && recipeUpdateCounter == table->getRecipeUpdateCounter()) {
        return;
    }
    storedEnergy = table->getStoredEnergy();
    progress = table->getProgress();
    switchedOn = table->isSwitchedOn();
    recipeUpdateCounter = table->getRecipeUpdateCounter();
    // This side's window reads the selected recipe here too.
    inputStacks = table->getInputStacks();
    outputStack = table->getOutputStack();
    updateTableState.send(storedEnergy, progress, switchedOn, inputStacks, outputStack, recipeUpdateCounter);
}

glm::vec4 EngineeringTableController::getSlotHighlight(int slot, const ItemStack& stack) {
    // rechargeSlot is machine slot 36 (slot 136), the slot after the 18 input and 18 output slots.
    if (slot == rechargeSlot) return rechargeHighlightColor;
    // Machine slots and empty stacks fall back to the base, which gives no frame.
    if (slot >= firstMachineSlot || stack.getItem() == nullptr) return InventoryController::getSlotHighlight(slot, stack);
    // An inventory stack that can merge with any input of the selected recipe gets the input
    // frame; otherwise an energy-holding item gets the recharge frame.
    for (const ItemStack& input : inputStacks) {
        if (stack.getItem()->canMerge(stack, input)) return inputHighlightColor;
    }
    if (dynamic_cast<const IEnergyContainingItem*>(stack.getItem()) != nullptr) return rechargeHighlightColor;
    return InventoryController::getSlotHighlight(slot, stack);
}
