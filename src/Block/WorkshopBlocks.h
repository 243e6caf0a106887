#pragma once
// The workshop blocks: the construction table (a crafting window, no
// machine), the crate, the engineering table and the grinding bowl.
#include "Block/MachineCube.h"
#include "Machine/MCrate.h"
#include "Machine/MEngineeringTable.h"
#include "Machine/MGrindingBowl.h"

class ConstructTable : public CubeBlock {
public:
    explicit ConstructTable(std::string name);
    void registerTextures(BlockAtlas& atlas) override;
    // A crafting window at the construction table's recipe level, unless the
    // player has a window open.
    void onInteract(LocalWorld& world, Player& player, int x, int y, int z, int side) const override;
    BlockAtlas::Texture getIcon() const override;
    bool canManuallyDig() const override;
    BlockAtlas::Texture getTextureOnSide(int side, uint8_t meta) const override;

private:
    BlockAtlas::Texture top, side, bottom;
};

class Crate : public MachineCube<MCrate> {
public:
    explicit Crate(std::string name);
    void onInteract(LocalWorld& world, Player& player, int x, int y, int z, int side) const override;
    BlockAtlas::Texture getIcon() const override;
    void getHarvestedStacks(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks) const override;
    BlockAtlas::Texture getTextureOnSide(int side, uint8_t meta) const override;
};

// Energy enters on the side equal to the meta byte.
class EngineeringTable : public MachineCube<MEngineeringTable> {
public:
    explicit EngineeringTable(std::string name);
    // Screwdriver: the energy input turns through the four horizontal sides.
    void onInteract(LocalWorld& world, Player& player, int x, int y, int z, int side) const override;
    BlockAtlas::Texture getIcon() const override;
    void getHarvestedStacks(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks) const override;
    BlockAtlas::Texture getTextureOnSide(int side, uint8_t meta) const override;
};

// A low bowl: an eighth in from each side, half a cell high.
class GrindingBowl : public MachineCube<MGrindingBowl> {
public:
    explicit GrindingBowl(std::string name);
    void registerTextures(BlockAtlas& atlas) override;
    void onInteract(LocalWorld& world, Player& player, int x, int y, int z, int side) const override;
    BlockAtlas::Texture getIcon() const override;
    void getHarvestedStacks(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks) const override;
    BlockAtlas::Texture getTextureOnSide(int side, uint8_t meta) const override;
};
