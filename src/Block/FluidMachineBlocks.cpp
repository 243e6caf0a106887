/*
 * Implements the barrel, pump and oil refinery blocks on MachineCube. Each constructor lists its
 * texture names in the order its textures vector is indexed, and face selection maps side and meta
 * to one of them. Interaction opens the cell's machine window; the pump and refinery first let a
 * held screwdriver turn the meta instead.
 */
#include "Block/FluidMachineBlocks.h"

std::string Barrel::getTexName(BarrelTier tier) {
    switch (tier) {
        case BarrelTier::Wooden: return "Wooden";
        case BarrelTier::Steel: return "Steel";
        // Lead and any other value share this branch.
        default: return "Lead";
    }
}

Barrel::Barrel(std::string name, std::string displayName, float hardness, BarrelTier tier)
    : MachineCube(std::move(name), std::move(displayName), hardness,
                  {"barrel" + getTexName(tier) + "Top", "barrel" + getTexName(tier) + "Side",
                   "barrel" + getTexName(tier) + "Bottom"}),
      tier(tier) {
    // The box is an eighth in on the two horizontal axes and keeps full height.
    setBounds(0.125f, 0.125f, 0, 0.875f, 0.875f, 1);
}

void Barrel::onInteract(LocalWorld& world, Player& player, int x, int y, int z, int) const {
    openWindow(world, player, x, y, z, ControllerKind::Barrel, "main:BarrelController");
}

BlockAtlas::Texture Barrel::getIcon() const { return textures[1]; }

void Barrel::getHarvestedStacks(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks) const {
    dropWithContents(world, x, y, z, stacks);
}

BlockAtlas::Texture Barrel::getTextureOnSide(int side, uint8_t) const {
    // Textures 0, 1 and 2 are top, side and bottom, as the constructor listed them; side 5 is the
    // top and side 4 the bottom.
    if (side == 5) return textures[0];
    if (side == 4) return textures[2];
    return textures[1];
}

Pump::Pump(std::string name)
    : MachineCube(std::move(name), "Pump", 90, {"pumpBlankSide", "pumpInput", "pumpOutput", "pumpElectricInput"}) {}

void Pump::onInteract(LocalWorld& world, Player& player, int x, int y, int z, int) const {
    if (turnWithScrewdriver(world, player, x, y, z, turns::nextOfSix, true)) return;
    openWindow(world, player, x, y, z, ControllerKind::Pump, "main:PumpController");
}

BlockAtlas::Texture Pump::getIcon() const { return textures[0]; }

BlockAtlas::Texture Pump::getTextureOnSide(int side, uint8_t meta) const {
    // Meta 0 gives b = 4: input on side 4 and output on 5, and because b is not below 4 the energy
    // face is side 3. Meta 2 gives b = 0: input on 0, output on 1, energy on 4.
    const int b = (meta + 4) % 6;
    if (side == (b ^ 1)) return textures[2];
    if (side == b) return textures[1];
    if (side == (b < 4 ? 4 : 3)) return textures[3];
    return textures[0];
}

OilRefinery::OilRefinery(std::string name)
    : MachineCube(std::move(name), "Oil refinery", 30,
                  {"oilRefineryInput", "oilRefineryOutput", "oilRefinerySide", "oilRefineryEnergyInput",
                   "oilRefineryTop"}) {}

void OilRefinery::onInteract(LocalWorld& world, Player& player, int x, int y, int z, int) const {
    if (turnWithScrewdriver(world, player, x, y, z, turns::nextOfFour, true)) return;
    openWindow(world, player, x, y, z, ControllerKind::OilRefinery, "main:OilRefineryController");
}

BlockAtlas::Texture OilRefinery::getIcon() const { return textures[2]; }

void OilRefinery::getHarvestedStacks(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks) const {
    dropWithContents(world, x, y, z, stacks);
}

BlockAtlas::Texture OilRefinery::getTextureOnSide(int side, uint8_t meta) const {
    // With meta 2 the input is side 2 and the output side 3. Sides 4 and 5 take the energy and top
    // textures whenever the meta does not name them.
    if (side == meta) return textures[0];
    if (side == (meta ^ 1)) return textures[1];
    if (side == 4) return textures[3];
    if (side == 5) return textures[4];
    return textures[2];
}
