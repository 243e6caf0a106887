#pragma once
// Blocks drawn and collided as small boxes on a grid of eighths of a cell.
// A block has one or more sprites (each a set of boxes with six face
// textures); the cell's meta byte picks sprite meta mod count. The drawn
// boxes are the collision boxes. Faces of a box that touch an opaque
// neighbour's cell are hidden; faces inside the cell are always drawn.
#include <array>
#include <vector>

#include "Block/Block.h"

class SpriteBlock : public Block {
public:
    struct Sprite {
        std::array<std::string, 6> textureNames;  // by side
        // min x, y, z, max x, y, z in eighths of a cell.
        std::vector<std::array<int32_t, 6>> boxes;
    };

    // At least one sprite.
    SpriteBlock(std::string name, std::string displayName, float hardness, std::vector<Sprite> sprites);

    void render(ChunkRenderer& renderer, int x, int y, int z, uint8_t meta) const override;
    // Each sprite's six textures, sprite by sprite, side by side.
    void registerTextures(BlockAtlas& atlas) override;
    // Sprite 0's −y face.
    BlockAtlas::Texture getIcon() const override;
    bool isFullyOpaque() const override;
    void getCollisionBoxes(World& world, int x, int y, int z, std::vector<BoundingBox<double>>& boxes) const override;

    size_t spriteIndex(uint8_t meta) const { return meta % spriteBoxes.size(); }

    const std::vector<Sprite> sprites;
    std::vector<std::array<BlockAtlas::Texture, 6>> faceTextures;
    // In cell units, without the boxes of no volume.
    std::vector<std::vector<BoundingBox<double>>> spriteBoxes;

protected:
    // The visible faces of one box of the cell's sprite.
    void renderBox(ChunkRenderer& renderer, int x, int y, int z, uint8_t meta, const BoundingBox<double>& box) const;
    // One quad: origin, directions, and the tile part a..b along u, c..d
    // along v, the tile's v running from its bottom row up.
    static void renderFace(ChunkRenderer& renderer, const BlockAtlas::Texture& texture, glm::vec3 origin,
                           glm::vec3 u, glm::vec3 v, float a, float b, float c, float d);
};

// Sprites in eighths: a box from (x0, y0, z0) to (x1, y1, z1).
inline std::array<int32_t, 6> eighths(int x0, int y0, int z0, int x1, int y1, int z1) {
    return {x0, y0, z0, x1, y1, z1};
}
