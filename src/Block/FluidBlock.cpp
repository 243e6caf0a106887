/*
 * Implements the fluid cell: it draws only a flat top surface at its level's height, lets rays and
 * bodies through, and answers a change beside or below it with a signal to itself. Each signal
 * runs one FluidPhysics pass, or sends itself again while a needed chunk is loading.
 */
#include "Block/FluidBlock.h"

#include "World/ChunkRenderer.h"
#include "World/Fluid.h"
#include "World/FluidPhysics.h"
#include "World/LocalWorld.h"
#include "World/SwimPhysics.h"

FluidBlock::FluidBlock(std::string name, std::string fluidName)
    : Block(std::move(name), "<FLUID BLOCK>", 0), fluidName(std::move(fluidName)) {}

FluidBlock::~FluidBlock() = default;

void FluidBlock::render(ChunkRenderer& renderer, int x, int y, int z, uint8_t meta) const {
    const BlockAtlas::Texture texture = getIcon();
    // A full cell under fluid or an opaque block shows nothing.
    if (meta == 255 && renderer.getBlockAt(x, y, z + 1)->concealsFluidBelow()) return;
    // Surface height from the level: meta 0 gives z + 0, meta 51 gives z + 0.2, meta 255 gives z +
    // 1.
    const float h = float(double(z) + double(meta) / 255.0);
    WorldVertex& v = renderer.currentVertex;
    v.normal = {0, 0, 1};
    v.uVec = {1, 0, 0};
    v.vVec = {0, 1, 0};
    const float fx = float(x), fy = float(y);
    // Only the upward face is drawn; each corner's texture coordinate sits at the same index, with
    // u rising with x and v falling with y.
    const glm::vec3 positions[4] = {{fx + 1, fy, h}, {fx, fy + 1, h}, {fx, fy, h}, {fx + 1, fy + 1, h}};
    const glm::vec2 texCoords[4] = {
        {texture.uMax, texture.vMax}, {texture.uMin, texture.vMin}, {texture.uMin, texture.vMax}, {texture.uMax, texture.vMin}};
    renderer.appendQuad(positions, texCoords);
}

void FluidBlock::registerTextures(BlockAtlas&) {}

bool FluidBlock::isIntersectedBy(World&, int, int, int, const glm::dvec3&, const glm::vec3&, int&) const {
    return false;
}

bool FluidBlock::isIntersectedBy(World&, int, int, int, const BoundingBox<double>&) const { return false; }

BlockAtlas::Texture FluidBlock::getIcon() const { return fluidRegistry.getFluidTexture(fluidName); }

bool FluidBlock::isFullyOpaque() const { return false; }

bool FluidBlock::concealsFluidBelow() const { return true; }

void FluidBlock::onNeighborUpdated(LocalWorld& world, int x, int y, int z, int side) const {
    // Side 5 is above, so a change above the fluid schedules no pass.
    if (side != 5) world.sendSignal(x, y, z, 0, 1);
}

void FluidBlock::onSignal(LocalWorld& world, int x, int y, int z, uint32_t) const {
    FluidPhysics physics(world, x, y, z);
    if (physics.isLoadingInProgress()) {
        world.sendSignal(x, y, z, 0, 1);
        return;
    }
    physics.update();
}

bool FluidBlock::canReplaceWithPlacedBlock() const { return true; }

MovementPhysics& FluidBlock::getPlayerMovementPhysicsInside() const {
    if (!swimPhysics) {
        Fluid* fluid = fluidRegistry.getFluidByName(fluidName);
        // An unknown fluid name falls back to the base physics and caches nothing, so the lookup
        // repeats on every call.
        if (fluid == nullptr) return Block::getPlayerMovementPhysicsInside();
        swimPhysics = std::make_unique<SwimPhysics>(*fluid);
    }
    return *swimPhysics;
}
