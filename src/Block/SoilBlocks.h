#pragma once
// Dirt and grass. Grass spreads to a dirt cell from a grass cell beside it
// (same level, four horizontal neighbours) after a random wait of a quarter
// to a whole day, unless the dirt is covered by an opaque block; covered
// grass turns back into dirt at once.
#include "Block/BasicBlock.h"

class Dirt : public BasicBlock {
public:
    static constexpr uint32_t grassCheckSignal = 1;

    explicit Dirt(std::string name);

    void onNeighborUpdated(LocalWorld& world, int x, int y, int z, int side) const override;
    void onPlaced(LocalWorld& world, int x, int y, int z) const override;
    void onSignal(LocalWorld& world, int x, int y, int z, uint32_t value) const override;

    // Restarts the cell's wait: 21600 to 86399 ticks.
    static void scheduleGrassCheck(LocalWorld& world, int x, int y, int z);
};

class GrassBlock : public CubeBlock {
public:
    explicit GrassBlock(std::string name);

    void registerTextures(BlockAtlas& atlas) override;
    BlockAtlas::Texture getIcon() const override;
    // One dirt block.
    void getHarvestedStacks(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks) const override;
    bool canManuallyDig() const override;
    void onNeighborUpdated(LocalWorld& world, int x, int y, int z, int side) const override;
    BlockAtlas::Texture getTextureOnSide(int side, uint8_t meta) const override;

    BlockAtlas::Texture top, side, bottom;
};
