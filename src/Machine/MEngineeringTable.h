#pragma once
// The engineering table ("main:engineeringTable"): an electric crafting
// machine. The player selects a recipe (any level) and switches the table
// on; while on and powered it crafts that recipe from its input area into its
// output area, one crafting every 60 ticks. Each tick of work costs half the
// recipe's input count in joules (at least 1). It only ever takes energy.
//
// Slots: 0-17 input area, 18-35 output area, 36 recharge (an energy item that
// feeds the table). The meta byte is the side it takes energy from.
// State bytes: u32 slot count (37) and the stacks, i32 stored energy, i32
// progress, u8 switched on, then the selected inputs (u32 count and the
// stacks) and the selected output stack.
#include <vector>

#include "Machine/IElectricMachine.h"
#include "Machine/InventoryMachine.h"

class MEngineeringTable final : public InventoryMachine, public IElectricMachine {
public:
    static constexpr int numSlots = 37;
    static constexpr int firstInputSlot = 0;
    static constexpr int firstOutputSlot = 18;
    static constexpr int areaSize = 18;
    static constexpr int rechargeSlotIndex = 36;
    static constexpr int energyCapacity = 1000;
    static constexpr int ticksPerCrafting = 60;

    MEngineeringTable(LocalWorld& world, int x, int y, int z, const uint8_t* data, uint64_t length);

    void update() override;
    void serializeState(Bytes& out) override;

    // Only on its energy input side.
    bool canConnectElectricWire(int side) override;

    void setSwitch(bool on);
    // Selects the recipe with that id; an id that names no recipe changes
    // nothing. Selecting restarts the progress, also for the same recipe.
    void setRecipe(unsigned int id);

    // Whether the selected recipe can be made from the input area into the
    // output area now, and making it there.
    bool canMakeNext();
    void makeNext();

    int getStoredEnergy() const { return storedEnergy; }
    int getProgress() const { return progress; }
    bool isSwitchedOn() const { return switchedOn; }
    // Grows with every selection, so that windows notice a new one.
    int getRecipeUpdateCounter() const { return recipeUpdateCounter; }
    std::vector<ItemStack> getInputStacks() const { return selectedInputs; }
    ItemStack getOutputStack() const { return selectedOutput; }
    ItemStack& rechargeSlot() { return slots[rechargeSlotIndex]; }
    int getEnergyInputSide() const { return readMeta(); }

private:
    bool hasRecipe() const { return !selectedOutput.isEmpty() && !selectedInputs.empty(); }
    // Joules per tick of work on the selected recipe.
    int workCost() const;
    // Refills the buffer; false when the energy neighbour is not ready.
    bool takeInEnergy();

    int32_t storedEnergy = 0;
    int32_t progress = 0;
    bool switchedOn = false;
    std::vector<ItemStack> selectedInputs;
    ItemStack selectedOutput;
    int32_t recipeUpdateCounter = 0;
};
