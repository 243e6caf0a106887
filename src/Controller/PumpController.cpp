/*
 * Runs a pump window. On the authoritative side, update closes the window once it is unusable,
 * advances the manual-pump allowance, and sends the buffered amount and switch state when either
 * changed. Clients store what they receive.
 */
#include "Controller/PumpController.h"

#include <glm/geometric.hpp>

#include "Controller/InventoryController.h"
#include "Machine/MPump.h"
#include "World/Player.h"

PumpController::PumpController(Player* player)
    : Controller(player),
      pumpManually(this, "main:PumpController:pumpManually",
                   [this](uint32_t argument) {
                       // Pumps at most once per ticksPerManualPump ticks; a press that comes too
                       // early still returns its argument unchanged, so the client always gets an
                       // answer.
                       if (isAuthoritative() && pump && isWindowUsable() && pumpAllowance.take()) pump->pump();
                       return argument;
                   }),
      updatePumpState(this, "main:PumpController:updatePumpState",
                      [this](uint32_t amount, bool on) {
                          if (!isAuthoritative()) {
                              bufferedAmount = amount;
                              switchedOn = on;
                          }
                          return 0u;
                      }),
      setSwitch(this, "main:PumpController:setSwitch", [this](bool on) {
          if (isAuthoritative() && pump && isWindowUsable()) {
              pump->setSwitch(on);
              switchedOn = on;
          }
          return 0u;
      }) {}

void PumpController::onConnect(std::shared_ptr<Machine> bound) {
    pump = std::dynamic_pointer_cast<MPump>(bound);
    // Closes at once when connected to nothing.
    if (!bound) requestClose();
}

bool PumpController::isWindowUsable() const {
    if (isCloseRequested() || !pump) return false;
    if (!pump->isInWorld()) return false;
    // Distance is measured from the block's centre; for example, a pump at (2,5,7) is measured
    // from (2.5,5.5,7.5).
    const glm::dvec3 centre = glm::dvec3(pump->x, pump->y, pump->z) + glm::dvec3(0.5);
    return glm::length(player->getEyePos() - centre) <= InventoryController::windowReach;
}

void PumpController::update() {
    if (!isAuthoritative() || !pump) return;
    if (!isWindowUsable()) {
        requestClose();
        return;
    }
    // Ticked before the change check, so the allowance advances even on ticks that send nothing.
    pumpAllowance.tick();
    if (bufferedAmount == uint32_t(pump->getBufferedAmount()) && switchedOn == pump->isSwitchedOn()) return;
    bufferedAmount = uint32_t(pump->getBufferedAmount());
    switchedOn = pump->isSwitchedOn();
    updatePumpState.send(bufferedAmount, switchedOn);
}
