/*
 * Keeps a reactor window's temperature and switch in step between the two sides through two
 * commands. The authoritative copy pushes both values only when one differs from its cache, and
 * the mirror stores what arrives; the switch runs only authoritatively, against a bound reactor
 * and a usable window.
 */
#include "Controller/ChemicalReactorController.h"

#include <sstream>

#include "Item/IChemicalReactorComponent.h"
#include "Item/Item.h"
#include "Machine/MChemicalReactor.h"
#include "Presentation/ToolTip.h"

namespace {

const IChemicalReactorComponent* componentOf(const ItemStack& stack) {
    // An empty stack has no item to cast, so it yields null just like an item that is no reactor
    // component.
    if (stack.isEmpty()) return nullptr;
    return dynamic_cast<const IChemicalReactorComponent*>(stack.getItem());
}

}  // namespace

ChemicalReactorController::ChemicalReactorController(Player* player)
    : InventoryController(player, ItemRecipe::Level::Inventory),
      updateReactorState(this, "main:PotController:updateReactorState",
                         [this](int32_t newTemperature, bool on) {
                             if (!isAuthoritative()) {
                                 temperature = newTemperature;
                                 switchedOn = on;
                             }
                             return 0u;
                         }),
      setSwitch(this, "main:PotController:setSwitch", [this](bool on) {
          if (isAuthoritative() && reactor && isWindowUsable()) {
              reactor->setSwitch(on);
              switchedOn = on;
          }
          return 0u;
      }) {}

void ChemicalReactorController::onConnect(std::shared_ptr<Machine> bound) {
    bindMachine(bound);
    // Null when the bound machine is no chemical reactor, which silences both update and the
    // switch command.
    reactor = std::dynamic_pointer_cast<MChemicalReactor>(bound);
}

void ChemicalReactorController::update() {
    InventoryController::update();
    if (!isAuthoritative() || !reactor || isCloseRequested()) return;
    if (temperature == reactor->getTemperature() && switchedOn == reactor->isSwitchedOn()) return;
    temperature = reactor->getTemperature();
    switchedOn = reactor->isSwitchedOn();
    updateReactorState.send(temperature, switchedOn);
}

glm::vec4 ChemicalReactorController::getSlotHighlight(int slot, const ItemStack& stack) {
    // Only slots below firstMachineSlot get the frame; the reactor's own slots fall through to the
    // base.
    if (slot < firstMachineSlot && componentOf(stack) != nullptr) return reactorHighlightColor;
    return InventoryController::getSlotHighlight(slot, stack);
}

void ChemicalReactorController::getExtraToolTipLines(int, const ItemStack& stack, ToolTip& tip) {
    const IChemicalReactorComponent* component = componentOf(stack);
    if (component == nullptr) return;
    std::ostringstream text;
    component->describeInChemicalReactor(stack, text);
    // The description is written as one text, then split at newlines so each line is added in the
    // reactor colour.
    std::istringstream lines(text.str());
    for (std::string line; std::getline(lines, line);) tip.addLine(line, reactorHighlightColor);
}
