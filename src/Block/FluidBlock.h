#pragma once
// A cell of fluid (water or oil). The meta byte is the level L: the cell holds
// L + 1 of 256 units and shows a flat surface at height L / 255. The block
// never moves fluid by itself: a change next to it (not above) schedules a
// levelling pass of the connected body for the next tick. Rays and bodies
// pass through it; players swim in it.
#include <memory>

#include "Block/Block.h"

class SwimPhysics;

class FluidBlock : public Block {
public:
    FluidBlock(std::string name, std::string fluidName);
    ~FluidBlock() override;

    void render(ChunkRenderer& renderer, int x, int y, int z, uint8_t meta) const override;
    // Fluid textures come from the fluid registry.
    void registerTextures(BlockAtlas& atlas) override;
    bool isIntersectedBy(World& world, int x, int y, int z, const glm::dvec3& origin, const glm::vec3& direction,
                         int& side) const override;
    bool isIntersectedBy(World& world, int x, int y, int z, const BoundingBox<double>& box) const override;
    BlockAtlas::Texture getIcon() const override;
    bool isFullyOpaque() const override;
    bool concealsFluidBelow() const override;
    void onNeighborUpdated(LocalWorld& world, int x, int y, int z, int side) const override;
    // Runs one levelling pass, or retries next tick while a chunk it needs
    // is still loading.
    void onSignal(LocalWorld& world, int x, int y, int z, uint32_t value) const override;
    bool canReplaceWithPlacedBlock() const override;
    // The swimming of this fluid, made on first use (world thread only).
    MovementPhysics& getPlayerMovementPhysicsInside() const override;

    const std::string fluidName;

private:
    mutable std::unique_ptr<SwimPhysics> swimPhysics;
};
