#pragma once
// Crops. A crop stands on farmland and grows in two steps driven by signals:
// each step takes water from the farmland below, the first also one level of
// nutrition (which it records in meta bits 2-3); a step that finds the soil
// too dry withers the crop. Meta bits 0-1: stage 0 planted, 1 growing,
// 2 ripe, 3 withered. Bodies pass through crops.
#include "Block/SpriteBlock.h"

class FarmPlant : public SpriteBlock {
public:
    FarmPlant(std::string name, std::string displayName, std::string iconTextureName, std::vector<Sprite> sprites);

    void registerTextures(BlockAtlas& atlas) override;
    bool isIntersectedBy(World& world, int x, int y, int z, const BoundingBox<double>& box) const override;
    using SpriteBlock::isIntersectedBy;
    BlockAtlas::Texture getIcon() const override;
    // Ripe: the harvest of its recorded nutrition; withered: nothing; else
    // the crop itself.
    void getHarvestedStacks(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks) const override;
    bool canManuallyDig() const override;
    // Breaks when the cell below is no longer farmland.
    void onNeighborUpdated(LocalWorld& world, int x, int y, int z, int side) const override;
    // Schedules the first step, unless the farmland has no nutrition.
    void onPlaced(LocalWorld& world, int x, int y, int z) const override;
    // One growth step.
    void onSignal(LocalWorld& world, int x, int y, int z, uint32_t value) const override;
    // Only on farmland.
    bool canPlace(World& world, Player& player, int x, int y, int z, uint8_t& meta) const override;

    // Ticks one step lasts at a nutrition (0 when it cannot grow).
    virtual int getGrowthStageTicks(int nutrition) const = 0;
    // Water levels one step takes.
    virtual int getWaterUsage() const = 0;
    // The harvest of a ripe crop sown at that nutrition.
    virtual void getFarmHarvest(int nutrition, std::vector<ItemStack>& stacks) const = 0;

    const std::string iconTextureName;
    BlockAtlas::Texture iconTexture;

private:
    // The wait of a step: the stage's ticks plus up to 17999 more.
    int stepDelay(LocalWorld& world, int nutrition) const;
};

// "main:wheatSeeds": three, two or one day per step on nutrition 1, 2 or 3.
class WheatPlant : public FarmPlant {
public:
    explicit WheatPlant(std::string name);

    int getGrowthStageTicks(int nutrition) const override;
    int getWaterUsage() const override;
    // Seeds (two at nutrition 3, else one) and 1 << nutrition wheat.
    void getFarmHarvest(int nutrition, std::vector<ItemStack>& stacks) const override;

    static std::vector<Sprite> makeSprites();
};
