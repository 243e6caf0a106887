#pragma once
// Machine blocks of the fluid network: the barrels, the pump and the oil
// refinery.
#include "Block/MachineCube.h"
#include "Machine/MBarrel.h"
#include "Machine/MOilRefinery.h"
#include "Machine/MPump.h"
#include "World/Fluid.h"

// A narrower cube (an eighth in from each side) that stores fluid; its tier
// decides which fluids.
class Barrel : public MachineCube<MBarrel> {
public:
    Barrel(std::string name, std::string displayName, float hardness, BarrelTier tier);
    // Opens its window, also with a screwdriver held.
    void onInteract(LocalWorld& world, Player& player, int x, int y, int z, int side) const override;
    BlockAtlas::Texture getIcon() const override;
    void getHarvestedStacks(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks) const override;
    BlockAtlas::Texture getTextureOnSide(int side, uint8_t meta) const override;

    // The tier's word in the texture names: "Wooden", "Steel", or "Lead".
    static std::string getTexName(BarrelTier tier);

    const BarrelTier tier;
};

// Input on side b = (meta + 4) mod 6, output on b ^ 1, energy from below (or,
// pumping vertically, from +y).
class Pump : public MachineCube<MPump> {
public:
    explicit Pump(std::string name);
    // Screwdriver: the pumping axis turns through the six settings.
    void onInteract(LocalWorld& world, Player& player, int x, int y, int z, int side) const override;
    BlockAtlas::Texture getIcon() const override;
    BlockAtlas::Texture getTextureOnSide(int side, uint8_t meta) const override;
};

// Oil in on the side the meta names, petrol out opposite, energy from below.
class OilRefinery : public MachineCube<MOilRefinery> {
public:
    explicit OilRefinery(std::string name);
    // Screwdriver: the input face turns through the four horizontal sides.
    void onInteract(LocalWorld& world, Player& player, int x, int y, int z, int side) const override;
    BlockAtlas::Texture getIcon() const override;
    void getHarvestedStacks(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks) const override;
    BlockAtlas::Texture getTextureOnSide(int side, uint8_t meta) const override;
};
