#pragma once
// The combustion generator ("main:combustionGenerator"): while switched on it
// burns 5 ml of petrol into 70 J per tick, as long as it stores at most 930
// J. Petrol comes from a container in its petrol slot or is pushed into its
// top face; energy leaves through its output face (meta bits 0-1) and into
// the item in its recharge slot. Meta bit 2 shows it burning.
//
// State bytes: u32 slot count (2) and the stacks, then the switch (1 byte),
// i32 petrol level, i32 stored energy.
#include "Machine/FluidFedGenerator.h"

class MCombustionGenerator final : public FluidFedGenerator {
public:
    static constexpr int petrolCapacity = 20000;
    static constexpr int petrolPerTick = 5;
    static constexpr int energyPerTick = 70;
    // Burning stops while more than this is stored.
    static constexpr int burnLimit = 930;

    MCombustionGenerator(LocalWorld& world, int x, int y, int z, const uint8_t* data, uint64_t length);

    void update() override;
    void serializeState(Bytes& out) override;

    bool isSwitchedOn() const { return switchedOn; }
    void setSwitch(bool on);
    int getPetrolLevel() const { return fluidLevel; }
    ItemStack& petrolSlot() { return slots[0]; }
    ItemStack& rechargeSlot() { return slots[1]; }

private:
    bool switchedOn = false;
};
