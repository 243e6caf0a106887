#pragma once
// The base of every block that looks like an axis-aligned box inside its cell:
// draws the box's six faces with one texture per side, hides faces that touch
// an opaque neighbour, and collides as the box.
#include "Block/Block.h"

class CubeBlock : public Block {
public:
    CubeBlock(std::string name, std::string displayName, float hardness);

    // Final: the mesher relies on isHiddenWhenEnclosed matching it.
    void render(ChunkRenderer& renderer, int x, int y, int z, uint8_t meta) const final;
    // The unit box shows only faces whose neighbour is not opaque.
    bool isHiddenWhenEnclosed() const override;
    // True exactly for the unit box: only then does it hide its neighbours' faces.
    bool isFullyOpaque() const override;
    void getCollisionBoxes(World& world, int x, int y, int z, std::vector<BoundingBox<double>>& boxes) const override;

    // The texture of the face on `side` for a cell with this meta.
    virtual BlockAtlas::Texture getTextureOnSide(int side, uint8_t meta) const = 0;

    // The box in cell units; set once while the block is registered.
    void setBounds(float minX, float minY, float minZ, float maxX, float maxY, float maxZ);
    const BoundingBox<double>& getBounds() const { return bounds; }

protected:
    // Appends one face: corner p, axes u and v, the texture part a..b along u
    // and c..d along v; flipped faces run v from the tile's bottom row up.
    static void renderFace(ChunkRenderer& renderer, const BlockAtlas::Texture& texture, glm::vec3 p, glm::vec3 u,
                           glm::vec3 v, double a, double b, double c, double d, bool flip);

    BoundingBox<double> bounds{0, 0, 0, 1, 1, 1};
    bool unitBounds = true;
};
