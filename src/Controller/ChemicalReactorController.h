#pragma once
// The window of a chemical reactor: its 36 chamber slots, a switch, the
// temperature, and a book of the reactor's recipes. It pushes the
// temperature and the switch whenever one of them changes, frames the
// reactor components of the player's inventory and adds their descriptions
// to tool tips. Its commands carry the "main:PotController:" prefix, which
// both programs spell alike.
#include <memory>

#include "Controller/InventoryController.h"

class MChemicalReactor;

class ChemicalReactorController : public InventoryController {
public:
    static constexpr glm::vec4 reactorHighlightColor{1.0f, 0.2176f, 0.1f, 1.0f};
    static constexpr int maxTemperature = 10000;

    explicit ChemicalReactorController(Player* player);
    void onConnect(std::shared_ptr<Machine> bound);
    void update() override;
    glm::vec4 getSlotHighlight(int slot, const ItemStack& stack) override;
    void getExtraToolTipLines(int slot, const ItemStack& stack, ToolTip& tip) override;

    bool switchedOn = false;
    int32_t temperature = 300;
    Command<uint32_t, int32_t, bool> updateReactorState;
    Command<uint32_t, bool> setSwitch;

private:
    std::shared_ptr<MChemicalReactor> reactor;
};
