/*
 * Builds the stair as a sprite block of four sprites, one per facing, that share the lower slab
 * and differ only in where the step sits. Placement picks the facing from where the player looks,
 * a screwdriver steps it on, and the icon is a texture registered beside the face textures.
 */
#include "Block/Stairs.h"

#include "Block/PlayerQueries.h"
#include "World/LocalWorld.h"

namespace {

std::vector<SpriteBlock::Sprite> stairSprites(const std::string& texture) {
    const std::array<std::string, 6> faces{texture, texture, texture, texture, texture, texture};
    // The lower half of the cell, z 0 to 4 eighths, common to every facing.
    const auto slab = eighths(0, 0, 0, 8, 8, 4);
    return {
        {faces, {slab, eighths(4, 0, 4, 8, 8, 8)}},
        {faces, {slab, eighths(0, 0, 4, 4, 8, 8)}},
        {faces, {slab, eighths(0, 4, 4, 8, 8, 8)}},
        {faces, {slab, eighths(0, 0, 4, 8, 4, 8)}},
    };
}

}  // namespace

Stairs::Stairs(std::string name, std::string displayName, float hardness, const std::string& textureName)
    : SpriteBlock(std::move(name), std::move(displayName), hardness, stairSprites(textureName)),
      iconTextureName(textureName + "StairsIcon") {}

void Stairs::registerTextures(BlockAtlas& atlas) {
    SpriteBlock::registerTextures(atlas);
    iconTexture = atlas[iconTextureName];
}

void Stairs::onInteract(LocalWorld& world, Player& player, int x, int y, int z, int side) const {
    if (!isHoldingScrewdriver(player)) {
        Block::onInteract(world, player, x, y, z, side);
        return;
    }
    // The & 3 wraps the count and keeps meta within the four sprites: meta 3 gives 4 & 3 = 0.
    world.setBlockMeta(x, y, z, uint8_t((world.getBlockMeta(x, y, z) + 1) & 3), true);
}

BlockAtlas::Texture Stairs::getIcon() const { return iconTexture; }

bool Stairs::canPlace(World&, Player& player, int, int, int, uint8_t& meta) const {
    // The side facing back at the player is the opposite of the one it looks
    // towards.
    meta = uint8_t(getSideFacing2D(player) ^ 1);
    return true;
}
