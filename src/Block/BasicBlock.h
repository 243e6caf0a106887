#pragma once
// The one-texture cubes: soil, stone, ores, metal and gem blocks, bricks,
// planks, wool, glass and leaves. They ignore the meta byte.
#include "Block/CubeBlock.h"

class BasicBlock : public CubeBlock {
public:
    BasicBlock(std::string name, std::string displayName, float hardness, std::string textureName);

    void registerTextures(BlockAtlas& atlas) override;
    BlockAtlas::Texture getIcon() const override;
    bool canManuallyDig() const override;
    BlockAtlas::Texture getTextureOnSide(int side, uint8_t meta) const override;

    // Lets a bare hand dig the block; registration only.
    BasicBlock& digManually();

    const std::string textureName;
    BlockAtlas::Texture texture;
    bool handDiggable = false;
};

// Lets light through: neighbours keep their faces.
class Glass : public BasicBlock {
public:
    explicit Glass(std::string name);
    bool isFullyOpaque() const override;
};

// Drops a stick now and then, never itself.
class Leaves : public BasicBlock {
public:
    explicit Leaves(std::string name);
    void getHarvestedStacks(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks) const override;
};
