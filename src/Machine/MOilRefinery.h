#pragma once
// The oil refinery ("main:oilRefinery"): while switched on, each working tick
// turns 10 J and 1 ml of crude oil into 20 ml of petrol. Oil enters through
// its input face (the meta byte) or from a container in its oil slot; petrol
// leaves through the opposite face or into a container in its petrol slot.
// Energy comes from the electric neighbour below and from a battery in its
// third slot.
//
// State bytes: u32 slot count (3) and the stacks, then the switch (1 byte),
// i32 oil amount, i32 petrol amount, i32 stored energy.
#include "Machine/IElectricMachine.h"
#include "Machine/IFluidMachine.h"
#include "Machine/InventoryMachine.h"

class MOilRefinery final : public InventoryMachine, public IFluidMachine, public IElectricMachine {
public:
    static constexpr int tankCapacity = 20000;
    static constexpr int energyCapacity = 1000;
    static constexpr int energyPerStep = 10;
    static constexpr int oilPerStep = 1;
    static constexpr int petrolPerStep = 20;

    MOilRefinery(LocalWorld& world, int x, int y, int z, const uint8_t* data, uint64_t length);

    void update() override;
    void serializeState(Bytes& out) override;

    // One refining step, when energy, oil and room for the petrol allow.
    void refine();

    bool canConnectFluidPipe(int side) override;
    // Petrol on the output side, even while the tank is empty.
    std::string getDefaultFluidToPull(int side) override;
    int pullFluid(int side, std::string fluid, int amount) override;
    // Crude oil through the input side.
    int pushFluid(int side, std::string fluid, int amount) override;
    bool canConnectElectricWire(int side) override;

    bool isSwitchedOn() const { return switchedOn; }
    void setSwitch(bool on);
    int getOilAmount() const { return oil; }
    int getPetrolAmount() const { return petrol; }
    int getStoredEnergy() const { return storedEnergy; }
    int getInputSide() const { return readMeta(); }
    int getOutputSide() const { return readMeta() ^ 1; }
    ItemStack& oilInputSlot() { return slots[0]; }
    ItemStack& petrolOutputSlot() { return slots[1]; }
    ItemStack& rechargeSlot() { return slots[2]; }

private:
    bool switchedOn = false;
    int32_t oil = 0;
    int32_t petrol = 0;
    int32_t storedEnergy = 0;
};
