/*
 * Gives each workshop block its textures per side, its icon and what a click does. The
 * construction table asks for a window with no machine, only its cell; the three machine cubes
 * open their machine's window and, when broken, drop through dropWithContents. Side 5 is the top
 * and side 4 the bottom throughout.
 */
#include "Block/WorkshopBlocks.h"

#include "World/Player.h"

// Hardness 15, well below the 90 and 60 of the machine cubes, and diggable by hand.
ConstructTable::ConstructTable(std::string name) : CubeBlock(std::move(name), "Construction Table", 15) {}

void ConstructTable::registerTextures(BlockAtlas& atlas) {
    top = atlas["constructTableTop"];
    side = atlas["constructTableSide"];
    bottom = atlas["constructTableBottom"];
}

void ConstructTable::onInteract(LocalWorld&, Player& player, int x, int y, int z, int) const {
    // The null machine and the cell lead the opener to build a plain inventory window at the
    // construction-table recipe level for this cell.
    openMachineWindow(player,
                      {ControllerKind::ConstructionTable, "main:ConstructionTableController", nullptr, {x, y, z}});
}

BlockAtlas::Texture ConstructTable::getIcon() const { return top; }

bool ConstructTable::canManuallyDig() const { return true; }

BlockAtlas::Texture ConstructTable::getTextureOnSide(int faceSide, uint8_t) const {
    if (faceSide == 5) return top;
    if (faceSide == 4) return bottom;
    return side;
}

Crate::Crate(std::string name) : MachineCube(std::move(name), "Crate", 90, {"crateTopBottom", "crateSide"}) {}

void Crate::onInteract(LocalWorld& world, Player& player, int x, int y, int z, int) const {
    openWindow(world, player, x, y, z, ControllerKind::Crate, "main:CrateController");
}

BlockAtlas::Texture Crate::getIcon() const { return textures[1]; }

void Crate::getHarvestedStacks(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks) const {
    dropWithContents(world, x, y, z, stacks);
}

BlockAtlas::Texture Crate::getTextureOnSide(int side, uint8_t) const {
    // Sides 4 and 5 share textures[0]; the four horizontal sides and the icon use textures[1].
    return side == 4 || side == 5 ? textures[0] : textures[1];
}

EngineeringTable::EngineeringTable(std::string name)
    : MachineCube(std::move(name), "Engineering Table", 90,
                  {"engineeringTableTop", "engineeringTableBottom", "engineeringTableSide",
                   "engineeringTableEnergyInput"}) {}

void EngineeringTable::onInteract(LocalWorld& world, Player& player, int x, int y, int z, int) const {
    // A screwdriver turn ends the click, so the window opens only when no turn happened.
    if (turnWithScrewdriver(world, player, x, y, z, turns::nextOfFourKeepingState, true)) return;
    openWindow(world, player, x, y, z, ControllerKind::EngineeringTable, "main:EngineeringTableController");
}

BlockAtlas::Texture EngineeringTable::getIcon() const { return textures[0]; }

void EngineeringTable::getHarvestedStacks(LocalWorld& world, int x, int y, int z,
                                          std::vector<ItemStack>& stacks) const {
    dropWithContents(world, x, y, z, stacks);
}

BlockAtlas::Texture EngineeringTable::getTextureOnSide(int side, uint8_t meta) const {
    // Top and bottom are tested first, so the input texture shows only on a horizontal side: with
    // meta 2 side 2 gets textures[3] and side 3 the plain side texture.
    if (side == 5) return textures[0];
    if (side == 4) return textures[1];
    if (side == meta) return textures[3];
    return textures[2];
}

GrindingBowl::GrindingBowl(std::string name)
    : MachineCube(std::move(name), "Grinding bowl", 60, {"clay", "grindingBowlTop", "grindingBowlSide"}) {}

void GrindingBowl::registerTextures(BlockAtlas& atlas) {
    MachineCube::registerTextures(atlas);
    setBounds(0.125f, 0.125f, 0, 0.875f, 0.875f, 0.5f);
}

void GrindingBowl::onInteract(LocalWorld& world, Player& player, int x, int y, int z, int) const {
    openWindow(world, player, x, y, z, ControllerKind::GrindingBowl, "main:GrindingBowlController");
}

BlockAtlas::Texture GrindingBowl::getIcon() const { return textures[2]; }

void GrindingBowl::getHarvestedStacks(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks) const {
    dropWithContents(world, x, y, z, stacks);
}

BlockAtlas::Texture GrindingBowl::getTextureOnSide(int side, uint8_t) const {
    // Side 5 takes textures[1], side 4 textures[0], and the four horizontal sides textures[2], the
    // same one the icon uses.
    if (side == 5) return textures[1];
    if (side == 4) return textures[0];
    return textures[2];
}
