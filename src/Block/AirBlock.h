#pragma once
// The kind of an empty cell, registered first as "main:air". It draws nothing,
// is never hit, drops nothing and may be replaced by a placed block.
#include "Block/Block.h"

class AirBlock : public Block {
public:
    explicit AirBlock(std::string name);

    void render(ChunkRenderer& renderer, int x, int y, int z, uint8_t meta) const override;
    void registerTextures(BlockAtlas& atlas) override;
    bool isIntersectedBy(World& world, int x, int y, int z, const glm::dvec3& origin, const glm::vec3& direction,
                         int& side) const override;
    bool isIntersectedBy(World& world, int x, int y, int z, const BoundingBox<double>& box) const override;
    BlockAtlas::Texture getIcon() const override;
    void getHarvestedStacks(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks) const override;
    bool isFullyOpaque() const override;
    bool canReplaceWithPlacedBlock() const override;
};
