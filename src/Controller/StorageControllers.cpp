/*
 * Runs the accumulator and barrel windows. Each binds the machine's slots through bindMachine, and
 * on the authoritative side update sends the stored energy, or the fluid's name and amount, only
 * when it differs from the last value sent. Received updates are stored only on the
 * non-authoritative side.
 */
#include "Controller/StorageControllers.h"

#include "Item/IEnergyContainingItem.h"
#include "Item/Item.h"
#include "Machine/MAccumulator.h"
#include "Machine/MBarrel.h"

AccumulatorController::AccumulatorController(Player* player)
    : InventoryController(player, ItemRecipe::Level::Inventory),
      updateAccumulatorState(this, "main:AccumulatorController:updateAccumulatorState", [this](int32_t value) {
          // The authoritative side ignores it, so its cached value stays the one update compares
          // against.
          if (!isAuthoritative()) energy = value;
          return 0u;
      }) {}

void AccumulatorController::onConnect(std::shared_ptr<Machine> bound) {
    bindMachine(bound);
    accumulator = std::dynamic_pointer_cast<MAccumulator>(bound);
}

void AccumulatorController::update() {
    InventoryController::update();
    if (!isAuthoritative() || !accumulator || isCloseRequested()) return;
    if (energy == accumulator->getEnergy()) return;
    energy = accumulator->getEnergy();
    updateAccumulatorState.send(energy);
}

glm::vec4 AccumulatorController::getSlotHighlight(int slot, const ItemStack& stack) {
    // Every machine slot gets the recharge colour, whatever it holds.
    if (slot >= firstMachineSlot) return rechargeHighlightColor;
    if (dynamic_cast<const IEnergyContainingItem*>(stack.getItem()) != nullptr) return rechargeHighlightColor;
    return InventoryController::getSlotHighlight(slot, stack);
}

BarrelController::BarrelController(Player* player)
    : InventoryController(player, ItemRecipe::Level::Inventory),
      updateBarrelState(this, "main:BarrelController:updateBarrelState", [this](std::string name, int32_t amount) {
          if (!isAuthoritative()) {
              fluidName = std::move(name);
              fluidAmount = amount;
          }
          return 0u;
      }) {}

void BarrelController::onConnect(std::shared_ptr<Machine> bound) {
    bindMachine(bound);
    barrel = std::dynamic_pointer_cast<MBarrel>(bound);
}

void BarrelController::update() {
    InventoryController::update();
    if (!isAuthoritative() || !barrel || isCloseRequested()) return;
    // A change in either the name or the amount resends both, so a client never pairs a new name
    // with a stale amount.
    if (fluidName == barrel->getFluidName() && fluidAmount == barrel->getFluidAmount()) return;
    fluidName = barrel->getFluidName();
    fluidAmount = barrel->getFluidAmount();
    updateBarrelState.send(fluidName, fluidAmount);
}
