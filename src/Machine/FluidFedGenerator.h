#pragma once
// What the combustion and the steam generator share: a store of one fluid,
// filled from a container in a slot or pushed into the top face; a store of
// energy, drained through the output face (meta bits 0-1) and into the item
// in a recharge slot; meta bit 2 showing it at work.
#include "Machine/IElectricMachine.h"
#include "Machine/IFluidMachine.h"
#include "Machine/InventoryMachine.h"

class FluidFedGenerator : public InventoryMachine, public IFluidMachine, public IElectricMachine {
public:
    bool canConnectFluidPipe(int side) override;
    // Its own fluid only, through the top face.
    int pushFluid(int side, std::string fluid, int amount) override;
    bool canConnectElectricWire(int side) override;
    // Through the output side only.
    int drainEnergy(int side, int amount) override;

    int getStoredEnergy() const { return storedEnergy; }
    int getOutputSide() const { return readMeta() & 3; }

protected:
    FluidFedGenerator(LocalWorld& world, int x, int y, int z, int slotCount, const char* fluid, int32_t fluidCapacity);

    // Takes what fits of the fluid from a container in the slot.
    void fillFrom(ItemStack& slot);
    // Sets meta bit 2, keeping the output side.
    void showWorking(bool working);
    // Charges the energy item in the slot from the store.
    void rechargeInto(ItemStack& slot);

    const char* const fluid;
    const int32_t fluidCapacity;
    int32_t fluidLevel = 0;
    int32_t storedEnergy = 0;
};
