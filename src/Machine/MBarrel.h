#pragma once
// A barrel ("main:woodenBarrel", "main:steelBarrel"): stores up to 100000 ml
// of one fluid, chosen by the first fluid it takes and kept for good, also
// when the amount falls to 0. It stores a fluid only when its block's tier
// is at least the fluid's barrel tier (the wooden barrel holds water only).
// Fluid passes through its top face, and through two slots: it empties the
// container in slot 0 into itself and fills the container in slot 1.
//
// State bytes: u32 slot count (2) and the stacks, then the fluid name and a
// NUL, then i32 fluid amount. A name that is no registered fluid reads as no
// fluid chosen.
#include <string>

#include "Machine/IFluidMachine.h"
#include "Machine/InventoryMachine.h"

class MBarrel final : public InventoryMachine, public IFluidMachine {
public:
    static constexpr int capacity = 100000;

    MBarrel(LocalWorld& world, int x, int y, int z, const uint8_t* data, uint64_t length);

    void update() override;
    void serializeState(Bytes& out) override;

    const std::string& getFluidName() const { return fluidName; }
    int getFluidAmount() const { return fluidAmount; }
    // Whether this barrel may hold the fluid: a registered fluid (never the
    // empty name) whose barrel tier the block at the cell meets.
    bool canStoreFluid(const std::string& fluid) const;

    bool canConnectFluidPipe(int side) override;
    std::string getDefaultFluidToPull(int side) override;
    // Its own fluid only, through the top face.
    int pullFluid(int side, std::string fluid, int amount) override;
    // A fluid it can store, through the top face; the first one chooses the
    // barrel's fluid.
    int pushFluid(int side, std::string fluid, int amount) override;

    ItemStack& fillingSlot() { return slots[0]; }
    ItemStack& emptyingSlot() { return slots[1]; }

private:
    std::string fluidName;
    int32_t fluidAmount = 0;
};
