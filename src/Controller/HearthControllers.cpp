/*
 * Drives the grinding bowl and pot windows on top of the inventory controller. Each onConnect
 * binds the machine's slots and keeps a typed pointer to the machine. Each update first runs the
 * base slot mirroring; then, on the authoritative side, it compares the machine's state with the
 * last values it pushed and sends only when something changed, while clients just store what
 * arrives. The bowl also accepts grind requests, limited by a tick allowance. Both classes frame
 * and annotate inventory stacks that the machine can process or burn.
 */
#include "Controller/HearthControllers.h"

#include "Core/Format.h"
#include "Item/FuelRules.h"
#include "Item/Item.h"
#include "Item/SmeltingRules.h"
#include "Machine/MGrindingBowl.h"
#include "Machine/MPot.h"
#include "Presentation/ToolTip.h"

const glm::vec4 GrindingBowlController::grindingBowlHighlightColor{1.0f, 1.0f, 0.029f, 1.0f};
const glm::vec4 PotController::potHighlightColor{1.0f, 1.0f, 0.029f, 1.0f};
const glm::vec4 PotController::fuelInfoColor{1.0f, 0.2176f, 0.029f, 1.0f};

namespace {

// Empty or item-less stacks give an empty result, so callers need only test isEmpty.
ItemStack grindingOutput(const ItemStack& stack) {
    if (stack.isEmpty() || stack.getItem() == nullptr) return ItemStack();
    return stack.getItem()->getGrindingOutput(stack);
}

std::string displayName(const ItemStack& stack) {
    return stack.getItem() != nullptr ? stack.getItem()->getDisplayName(stack) : std::string();
}

}  // namespace

GrindingBowlController::GrindingBowlController(Player* player)
    : InventoryController(player, ItemRecipe::Level::Inventory),
      updateGrindingProgress(this, "main:GrindingBowlController:updateGrindingProgress",
                             [this](uint32_t value) {
                                 // Only clients take the value; on the authoritative side,
                                 // progress stays the copy that update compares against.
                                 if (!isAuthoritative()) progress = value;
                                 return 0u;
                             }),
      grind(this, "main:GrindingBowlController:grind", [this](uint32_t argument) {
          // A grind happens only when every check passes and the allowance grants one; the reply
          // echoes the argument either way, so the client cannot tell whether it counted.
          if (isAuthoritative() && bowl && isWindowUsable() && grindAllowance.take()) bowl->grind();
          return argument;
      }) {}

void GrindingBowlController::onConnect(std::shared_ptr<Machine> bound) {
    bindMachine(bound);
    bowl = std::dynamic_pointer_cast<MGrindingBowl>(bound);
}

void GrindingBowlController::update() {
    InventoryController::update();
    if (!isAuthoritative() || !bowl || isCloseRequested()) return;
    grindAllowance.tick();
    // Only progress is mirrored, and it is compared after conversion to uint32, the type in which
    // it is sent.
    if (progress == uint32_t(bowl->getProgress())) return;
    progress = uint32_t(bowl->getProgress());
    updateGrindingProgress.send(progress);
}

glm::vec4 GrindingBowlController::getSlotHighlight(int slot, const ItemStack& stack) {
    // Only inventory slots are framed, and only for stacks that have a grinding output.
    if (slot < firstMachineSlot && !grindingOutput(stack).isEmpty()) return grindingBowlHighlightColor;
    return InventoryController::getSlotHighlight(slot, stack);
}

void GrindingBowlController::getExtraToolTipLines(int slot, const ItemStack& stack, ToolTip& tip) {
    // Machine slots get no extra line; an inventory stack with no grinding output gets none
    // either.
    if (slot >= firstMachineSlot) return;
    ItemStack output = grindingOutput(stack);
    if (output.isEmpty()) return;
    tip.addLine(formatString("Grinds to $+ $+", output.getCount(), displayName(output)), grindingBowlHighlightColor);
}

PotController::PotController(Player* player)
    : InventoryController(player, ItemRecipe::Level::Inventory),
      completedProgress(uint32_t(MPot::getCompletedProgress(false))),
      updatePotState(this, "main:PotController:updatePotState",
                     [this](uint32_t newTemperature, uint32_t newProgress, uint32_t newFuelLeft, uint32_t newFuelBatch,
                            bool newIron) {
                         if (!isAuthoritative()) {
                             temperature = newTemperature;
                             progress = newProgress;
                             fuelLeft = newFuelLeft;
                             fuelBatch = newFuelBatch;
                             completedProgress = uint32_t(MPot::getCompletedProgress(newIron));
                             iron = newIron;
                         }
                         return 0u;
                     }) {}

void PotController::onConnect(std::shared_ptr<Machine> bound) {
    bindMachine(bound);
    pot = std::dynamic_pointer_cast<MPot>(bound);
}

void PotController::update() {
    InventoryController::update();
    if (!isAuthoritative() || !pot || isCloseRequested()) return;
    // All four values are read once into a snapshot, so the comparison and the stored copy use the
    // same reading; fuel values are converted to uint32 to match the fields.
    const uint32_t now[4] = {pot->getTemperature(), pot->getProgress(), uint32_t(pot->getFuelCurrent()),
                             uint32_t(pot->getFuelBatch())};
    const bool nowIron = pot->isIron();
    // A change in any single value resends all five.
    if (temperature == now[0] && progress == now[1] && fuelLeft == now[2] && fuelBatch == now[3] && iron == nowIron) {
        return;
    }
    temperature = now[0];
    progress = now[1];
    fuelLeft = now[2];
    fuelBatch = now[3];
    iron = nowIron;
    // Recomputed here as well, because the authoritative side ignores its own push and would
    // otherwise keep the stone value.
    completedProgress = uint32_t(MPot::getCompletedProgress(iron));
    updatePotState.send(temperature, progress, fuelLeft, fuelBatch, iron);
}

glm::vec4 PotController::getSlotHighlight(int slot, const ItemStack& stack) {
    // Inventory slots are framed when their stack is valid fuel or can be smelted.
    if (slot < firstMachineSlot && !stack.isEmpty() &&
        (fuelRuleRegistry.isValidFuel(stack) || smeltingRuleRegistry.canSmelt(stack))) {
        return potHighlightColor;
    }
    return InventoryController::getSlotHighlight(slot, stack);
}

// Unlike the bowl's, these lines ignore the slot, so they also show on machine slots; a stack that
// is both smeltable and fuel gets both lines.
void PotController::getExtraToolTipLines(int, const ItemStack& stack, ToolTip& tip) {
    if (stack.isEmpty()) return;
    if (smeltingRuleRegistry.canSmelt(stack)) {
        ItemStack result = smeltingRuleRegistry.getSmeltingResult(stack);
        tip.addLine(formatString("Smelts to $+ $+", result.getCount(), displayName(result)), potHighlightColor);
    }
    if (fuelRuleRegistry.isValidFuel(stack)) {
        tip.addLine(formatString("Fuel: $+", fuelRuleRegistry.getFuelAmount(stack)), fuelInfoColor);
    }
}
