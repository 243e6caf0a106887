/*
 * Makes air inert: it has no mesh or textures, takes no ray or box hits, drops nothing, is never
 * opaque and can always be replaced by a placed block.
 */
#include "Block/AirBlock.h"

AirBlock::AirBlock(std::string name) : Block(std::move(name), "<AIR>", 1) {}

void AirBlock::render(ChunkRenderer&, int, int, int, uint8_t) const {}

void AirBlock::registerTextures(BlockAtlas&) {}

// Returns false without writing side, so the caller's value is left unchanged.
bool AirBlock::isIntersectedBy(World&, int, int, int, const glm::dvec3&, const glm::vec3&, int&) const {
    return false;
}

bool AirBlock::isIntersectedBy(World&, int, int, int, const BoundingBox<double>&) const { return false; }

BlockAtlas::Texture AirBlock::getIcon() const { return BlockAtlas::Texture{}; }

void AirBlock::getHarvestedStacks(LocalWorld&, int, int, int, std::vector<ItemStack>&) const {}

bool AirBlock::isFullyOpaque() const { return false; }

bool AirBlock::canReplaceWithPlacedBlock() const { return true; }
