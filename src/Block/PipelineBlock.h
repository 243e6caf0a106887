#pragma once
// Thin blocks that join the cells around them: fluid pipes and copper wires.
// The meta byte holds one bit per side (bit i: joined on side i), computed
// when the block is placed and whenever a neighbour changes, without telling
// the neighbours. The block draws a core with an arm towards every joined
// side and collides only where it is drawn.
#include "Block/Block.h"

class PipelineBlock : public Block {
public:
    PipelineBlock(std::string name, std::string displayName, std::string textureName, float inset);

    void render(ChunkRenderer& renderer, int x, int y, int z, uint8_t meta) const override;
    void registerTextures(BlockAtlas& atlas) override;
    BlockAtlas::Texture getIcon() const override;
    bool canManuallyDig() const override;
    bool isFullyOpaque() const override;
    // Recomputes the bit of that side only.
    void onNeighborUpdated(LocalWorld& world, int x, int y, int z, int side) const override;
    // Computes all six bits.
    void onPlaced(LocalWorld& world, int x, int y, int z) const override;
    // The core, then one arm per joined side in side order.
    void getCollisionBoxes(World& world, int x, int y, int z, std::vector<BoundingBox<double>>& boxes) const override;

    // Whether the block at x, y, z joins its neighbour on that side.
    virtual bool shouldConnectOnSide(LocalWorld& world, int x, int y, int z, int side) const = 0;

    const std::string textureName;
    BlockAtlas::Texture texture;
    // From each cell face to the core; the core spans inset..1 − inset.
    const float inset;

private:
    void renderArm(ChunkRenderer& renderer, glm::vec3 cell, int side) const;
    void renderCap(ChunkRenderer& renderer, glm::vec3 cell, int side) const;
};

class FluidPipe : public PipelineBlock {
public:
    explicit FluidPipe(std::string name);
    // Joins pipes of the same kind and fluid machines that take a pipe there.
    bool shouldConnectOnSide(LocalWorld& world, int x, int y, int z, int side) const override;
};

class Wire : public PipelineBlock {
public:
    Wire(std::string name, std::string displayName, std::string textureName);
    // Joins any wire, a casing energy connector facing it, and electric
    // machines that take a wire there.
    bool shouldConnectOnSide(LocalWorld& world, int x, int y, int z, int side) const override;
};

