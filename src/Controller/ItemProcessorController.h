#pragma once
// The window of an electric one-input machine M (MMacerator or
// MElectricFurnace): input, output, a battery slot and four upgrade slots;
// it pushes the progress and the stored energy whenever they change.
#include <memory>

#include "Controller/InventoryController.h"

template <typename M>
class ItemProcessorController : public InventoryController {
public:
    static constexpr int progressPerItem = 300;
    static constexpr int energyCapacity = 10000;
    static constexpr glm::vec4 inputHighlightColor{1.0f, 1.0f, 0.0f, 1.0f};
    static constexpr glm::vec4 upgradeHighlightColor{0.0f, 1.0f, 1.0f, 1.0f};

    explicit ItemProcessorController(Player* player);
    void onConnect(std::shared_ptr<Machine> bound);
    void update() override;
    glm::vec4 getSlotHighlight(int slot, const ItemStack& stack) override;
    // The upgrade's speed and efficiency, then what the machine makes of it.
    void getExtraToolTipLines(int slot, const ItemStack& stack, ToolTip& tip) override;

    int32_t progress = 0;
    int32_t energy = 0;
    Command<uint32_t, int32_t, int32_t> updateProcessorState;

private:
    std::shared_ptr<M> processor;
};

class MMacerator;
class MElectricFurnace;
extern template class ItemProcessorController<MMacerator>;
extern template class ItemProcessorController<MElectricFurnace>;
