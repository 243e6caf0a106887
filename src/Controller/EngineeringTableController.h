#pragma once
// The window of an engineering table: 18 input and 18 output slots, a
// battery slot, the stored energy and progress, a switch, the selected
// recipe and a book of every recipe up to the table's level to choose from.
// It pushes energy, progress, switch and the selected recipe whenever one
// of energy, progress, switch or the table's recipe counter changed.
#include <memory>
#include <vector>

#include "Controller/InventoryController.h"
#include "Controller/TickAllowance.h"

class MEngineeringTable;

class EngineeringTableController : public InventoryController {
public:
    static constexpr glm::vec4 inputHighlightColor{1.0f, 1.0f, 0.0f, 1.0f};
    static constexpr ItemRecipe::Level tableLevel = ItemRecipe::Level::EngineeringTable;
    static constexpr int rechargeSlot = firstMachineSlot + 36;
    // One recipe choice per this many ticks at most.
    static constexpr int ticksPerRecipeChoice = 4;

    explicit EngineeringTableController(Player* player);
    void onConnect(std::shared_ptr<Machine> bound);
    void update() override;
    glm::vec4 getSlotHighlight(int slot, const ItemStack& stack) override;

    int32_t storedEnergy = 0;
    const int32_t energyCapacity = 1000;
    int32_t progress = 0;
    const int32_t progressPerItem = 60;
    bool switchedOn = false;
    std::vector<ItemStack> inputStacks;
    ItemStack outputStack;
    // -1 while nothing was pushed: the table's own counter starts at 0.
    int32_t recipeUpdateCounter = -1;
    Command<uint32_t, int32_t, int32_t, bool, std::vector<ItemStack>, ItemStack, int32_t> updateTableState;
    Command<uint32_t, bool> setSwitch;
    Command<uint32_t, uint32_t> setRecipe;

private:
    std::shared_ptr<MEngineeringTable> table;
    TickAllowance recipeAllowance{ticksPerRecipeChoice};
};
