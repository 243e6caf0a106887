#pragma once
// The window of a pump: the fluid it buffers, its switch, and a button that
// pumps one step by hand whatever the switch says. The pump has no slots, so
// this controller is no inventory controller; it still closes when the pump
// leaves the world or the player walks away.
#include <memory>

#include "Controller/Controller.h"
#include "Controller/TickAllowance.h"

class Machine;
class MPump;

class PumpController : public Controller {
public:
    static constexpr int ticksPerManualPump = 4;

    explicit PumpController(Player* player);
    void onConnect(std::shared_ptr<Machine> bound);
    void update() override;

    uint32_t bufferedAmount = 0;
    bool switchedOn = false;
    Command<uint32_t, uint32_t> pumpManually;
    Command<uint32_t, uint32_t, bool> updatePumpState;
    Command<uint32_t, bool> setSwitch;

private:
    bool isWindowUsable() const;

    std::shared_ptr<MPump> pump;
    TickAllowance pumpAllowance{ticksPerManualPump};
};
