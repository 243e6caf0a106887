#pragma once
// The steam generator ("main:steamGenerator"): burns solid fuel from its fuel
// slot to heat a boiler (80 K per burning tick, cooling by a hundredth of its
// temperature each tick, at least 1 K), and turns temperature / 1000 ml of
// water per tick into as many joules, up to a store of 1000 J. Water comes
// from a container in its water slot or is pushed into its top face; energy
// leaves through its output face (meta bits 0-1) and into the item in its
// recharge slot. Meta bit 2 shows it burning or hot (1000 K and more). It
// has no switch.
//
// State bytes: u32 slot count (3) and the stacks, then i32 temperature,
// i32 water level, i32 fuel current, i32 fuel batch, i32 stored energy.
#include "Machine/FluidFedGenerator.h"

class MSteamGenerator final : public FluidFedGenerator {
public:
    static constexpr int waterCapacity = 20000;
    static constexpr int energyCapacity = 1000;
    static constexpr unsigned heatPerTick = 80;

    MSteamGenerator(LocalWorld& world, int x, int y, int z, const uint8_t* data, uint64_t length);

    void update() override;
    void serializeState(Bytes& out) override;

    unsigned getTemperature() const { return temperature; }
    int getWaterLevel() const { return fluidLevel; }
    int getFuelCurrent() const { return int(fuelCurrent); }
    int getFuelBatch() const { return int(fuelBatch); }
    ItemStack& fuelSlot() { return slots[0]; }
    ItemStack& waterSlot() { return slots[1]; }
    ItemStack& rechargeSlot() { return slots[2]; }

private:
    uint32_t temperature = 0;
    uint32_t fuelCurrent = 0;
    uint32_t fuelBatch = 0;
};
