/*
 * Shared window controller for processing machines, instantiated here for the macerator and the
 * electric furnace. The machine type M supplies the state getters, a static output lookup and a
 * verb for tool tips. As in the other machine windows, the authoritative side pushes progress and
 * energy only when either has changed, and a client stores what arrives.
 */
#include "Controller/ItemProcessorController.h"

#include <cstdlib>

#include "Core/Format.h"
#include "Item/Item.h"
#include "Item/MachineUpgrade.h"
#include "Machine/MElectricFurnace.h"
#include "Machine/MMacerator.h"
#include "Presentation/ToolTip.h"

namespace {

// Positive values are green, zero a half-transparent grey, negative red.
glm::vec4 signColor(int value) {
    if (value > 0) return {0.0f, 1.0f, 0.0f, 1.0f};
    if (value == 0) return {0.2176f, 0.2176f, 0.2176f, 0.5f};
    return {1.0f, 0.0f, 0.0f, 1.0f};
}

std::string signedLine(int value, const char* word) {
    // The sign chooses the pattern and the magnitude is passed separately: -3 takes the minus
    // pattern with 3.
    return formatString(value >= 0 ? "+$+ $+" : "-$+ $+", std::abs(value), word);
}

}  // namespace

template <typename M>
ItemProcessorController<M>::ItemProcessorController(Player* player)
    : InventoryController(player, ItemRecipe::Level::Inventory),
      updateProcessorState(this, "main:ItemProcessorController:updateProcessorState",
                           [this](int32_t newProgress, int32_t newEnergy) {
                               if (!isAuthoritative()) {
                                   progress = newProgress;
                                   energy = newEnergy;
                               }
                               return 0u;
                           }) {}

template <typename M>
void ItemProcessorController<M>::onConnect(std::shared_ptr<Machine> bound) {
    bindMachine(bound);
    processor = std::dynamic_pointer_cast<M>(bound);
}

template <typename M>
void ItemProcessorController<M>::update() {
    InventoryController::update();
    if (!isAuthoritative() || !processor || isCloseRequested()) return;
    // Both values are sent together when either one differs from the last push.
    if (progress == processor->getProgress() && energy == processor->getStoredEnergy()) return;
    progress = processor->getProgress();
    energy = processor->getStoredEnergy();
    updateProcessorState.send(progress, energy);
}

template <typename M>
glm::vec4 ItemProcessorController<M>::getSlotHighlight(int slot, const ItemStack& stack) {
    // Machine slot layout as used here: 0 input, 1 output (no frame), 2 recharge, 3 and above
    // upgrades.
    if (slot == firstMachineSlot) return inputHighlightColor;
    if (slot == firstMachineSlot + 1) return InventoryController::getSlotHighlight(slot, stack);
    if (slot == firstMachineSlot + 2) return rechargeHighlightColor;
    if (slot > firstMachineSlot + 2) return upgradeHighlightColor;
    // Inventory stacks that M can process get the input frame, and upgrades get the upgrade frame.
    if (stack.isEmpty()) return InventoryController::getSlotHighlight(slot, stack);
    if (!M::getOutputItemS(stack).isEmpty()) return inputHighlightColor;
    if (dynamic_cast<const MachineUpgrade*>(stack.getItem()) != nullptr) return upgradeHighlightColor;
    return InventoryController::getSlotHighlight(slot, stack);
}

template <typename M>
void ItemProcessorController<M>::getExtraToolTipLines(int, const ItemStack& stack, ToolTip& tip) {
    if (stack.isEmpty()) return;
    // An upgrade lists both its speed and its efficiency, zero values included.
    if (const auto* upgrade = dynamic_cast<const MachineUpgrade*>(stack.getItem())) {
        tip.addLine(signedLine(upgrade->speed, "speed"), signColor(upgrade->speed));
        tip.addLine(signedLine(upgrade->efficiency, "efficiency"), signColor(upgrade->efficiency));
    }
    ItemStack output = M::getOutputItemS(stack);
    if (output.isEmpty() || output.getItem() == nullptr) return;
    tip.addLine(formatString("$+ to $+ $+", M::verb, output.getCount(), output.getItem()->getDisplayName(output)),
                inputHighlightColor);
}

// The template is defined only in this file, so these explicit instantiations are the only machine
// types it can be used with.
template class ItemProcessorController<MMacerator>;
template class ItemProcessorController<MElectricFurnace>;
