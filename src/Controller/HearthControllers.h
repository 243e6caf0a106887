#pragma once
// The windows of the hand-worked and fire-heated machines: the grinding bowl,
// worked by its "Grind" button (twenty grinds make one output), and the stone
// and iron pots, which smelt over a fuel fire. Both frame what the player's
// inventory holds that the machine can use, and say in tool tips what it
// becomes.
#include <memory>

#include "Controller/InventoryController.h"
#include "Controller/TickAllowance.h"

class MGrindingBowl;
class MPot;

class GrindingBowlController : public InventoryController {
public:
    static const glm::vec4 grindingBowlHighlightColor;
    static constexpr uint32_t grindsPerOutput = 20;
    // One grind per this many ticks at most, however fast the button is sent.
    static constexpr int ticksPerGrind = 4;

    explicit GrindingBowlController(Player* player);
    void onConnect(std::shared_ptr<Machine> bound);
    void update() override;
    glm::vec4 getSlotHighlight(int slot, const ItemStack& stack) override;
    void getExtraToolTipLines(int slot, const ItemStack& stack, ToolTip& tip) override;

    uint32_t progress = 0;
    Command<uint32_t, uint32_t> updateGrindingProgress;
    Command<uint32_t, uint32_t> grind;

private:
    std::shared_ptr<MGrindingBowl> bowl;
    TickAllowance grindAllowance{ticksPerGrind};
};

class PotController : public InventoryController {
public:
    static const glm::vec4 potHighlightColor;
    static const glm::vec4 fuelInfoColor;

    explicit PotController(Player* player);
    void onConnect(std::shared_ptr<Machine> bound);
    void update() override;
    glm::vec4 getSlotHighlight(int slot, const ItemStack& stack) override;
    void getExtraToolTipLines(int slot, const ItemStack& stack, ToolTip& tip) override;

    uint32_t temperature = 0;
    uint32_t progress = 0;
    uint32_t fuelLeft = 0;
    uint32_t fuelBatch = 0;
    // Never pushed: follows the iron flag.
    uint32_t completedProgress;
    bool iron = false;
    Command<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, bool> updatePotState;

private:
    std::shared_ptr<MPot> pot;
};
