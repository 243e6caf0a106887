#pragma once
// A half-height slab with a half-cell step on top, facing one of the four
// horizontal directions (meta 0 to 3: the step on the +x, −x, +y or −y half).
// A placed stair faces the way the player looks, so its step lies on the
// half nearer to the player; a screwdriver turns it.
#include "Block/SpriteBlock.h"

class Stairs : public SpriteBlock {
public:
    Stairs(std::string name, std::string displayName, float hardness, const std::string& textureName);

    // The faces, then the inventory icon (texture name + "StairsIcon").
    void registerTextures(BlockAtlas& atlas) override;
    // Screwdriver: the next look (0 → 1 → 2 → 3 → 0), neighbours told;
    // otherwise the held item is used.
    void onInteract(LocalWorld& world, Player& player, int x, int y, int z, int side) const override;
    BlockAtlas::Texture getIcon() const override;
    // The side the player looks towards: looking towards −x gives 0.
    bool canPlace(World& world, Player& player, int x, int y, int z, uint8_t& meta) const override;

    const std::string iconTextureName;
    BlockAtlas::Texture iconTexture;
};
