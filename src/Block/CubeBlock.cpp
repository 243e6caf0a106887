/*
 * Draws and collides cube-shaped blocks from one box in cell units. setBounds records whether the
 * box is the exact unit cube, and the opacity and enclosure answers follow from that flag. render
 * emits up to six faces. A face is skipped only when it lies on the cell's edge and the neighbour
 * across it is fully opaque. Each face takes its texture from the subclass's getTextureOnSide,
 * with sides numbered 0 −x, 1 +x, 2 −y, 3 +y, 4 −z, 5 +z.
 */
#include "Block/CubeBlock.h"

#include "Block/FaceDrawing.h"
#include "World/ChunkRenderer.h"

CubeBlock::CubeBlock(std::string name, std::string displayName, float hardness)
    : Block(std::move(name), std::move(displayName), hardness) {}

void CubeBlock::setBounds(float minX, float minY, float minZ, float maxX, float maxY, float maxZ) {
    bounds = {minX, minY, minZ, maxX, maxY, maxZ};
    // The float arguments widen to double, and 0 and 1 convert exactly, so the unit box compares
    // equal.
    unitBounds = bounds == BoundingBox<double>{0, 0, 0, 1, 1, 1};
}

bool CubeBlock::isFullyOpaque() const { return unitBounds; }

bool CubeBlock::isHiddenWhenEnclosed() const { return unitBounds; }

// One box: the bounds shifted by the cell's coordinates.
void CubeBlock::getCollisionBoxes(World&, int x, int y, int z, std::vector<BoundingBox<double>>& boxes) const {
    boxes.push_back({x + bounds.minX, y + bounds.minY, z + bounds.minZ, x + bounds.maxX, y + bounds.maxY,
                     z + bounds.maxZ});
}

namespace {

// A face touching the cell's edge is hidden by an opaque neighbour across it.
bool hiddenBy(const ChunkRenderer& renderer, bool onEdge, int x, int y, int z) {
    // A face set back inside the cell is always drawn, whatever the neighbour.
    return onEdge && renderer.isFullyOpaqueAt(x, y, z);
}

}  // namespace

void CubeBlock::render(ChunkRenderer& renderer, int x, int y, int z, uint8_t meta) const {
    const BoundingBox<double>& b = bounds;
    const float cx = float(x), cy = float(y), cz = float(z);
    // Cell corner in single precision plus the bounds in double, rounded.
    auto corner = [&](double dx, double dy, double dz) {
        return glm::vec3(float(cx + dx), float(cy + dy), float(cz + dz));
    };
    // currentVertex is shared, so each face sets its own normal before drawFace runs.
    WorldVertex& v = renderer.currentVertex;
    // Example: with maxZ = 0.5 the top face is not on the edge and is drawn even under an opaque
    // block.
    if (!hiddenBy(renderer, b.maxZ == 1, x, y, z + 1)) {
        v.normal = {0, 0, 1};
        // Each u × v gives the outward normal, for example (1,0,0) × (0,1,0) = (0,0,1). The tile
        // part a..b, c..d equals the box's extent, so a smaller box shows the matching part of its
        // tile.
        renderFace(renderer, getTextureOnSide(5, meta), corner(b.minX, b.minY, b.maxZ), {1, 0, 0}, {0, 1, 0}, b.minX,
                   b.maxX, b.minY, b.maxY, false);
    }
    if (!hiddenBy(renderer, b.minZ == 0, x, y, z - 1)) {
        v.normal = {0, 0, -1};
        // The corner is at maxY because v points along −y, so the face spans from maxY down to
        // minY.
        renderFace(renderer, getTextureOnSide(4, meta), corner(b.minX, b.maxY, b.minZ), {1, 0, 0}, {0, -1, 0},
                   b.minX, b.maxX, b.minY, b.maxY, false);
    }
    if (!hiddenBy(renderer, b.minY == 0, x, y - 1, z)) {
        v.normal = {0, -1, 0};
        renderFace(renderer, getTextureOnSide(2, meta), corner(b.minX, b.minY, b.minZ), {1, 0, 0}, {0, 0, 1}, b.minX,
                   b.maxX, b.minZ, b.maxZ, true);
    }
    if (!hiddenBy(renderer, b.maxY == 1, x, y + 1, z)) {
        v.normal = {0, 1, 0};
        renderFace(renderer, getTextureOnSide(3, meta), corner(b.maxX, b.maxY, b.minZ), {-1, 0, 0}, {0, 0, 1},
                   b.minX, b.maxX, b.minZ, b.maxZ, true);
    }
    if (!hiddenBy(renderer, b.minX == 0, x - 1, y, z)) {
        v.normal = {-1, 0, 0};
        renderFace(renderer, getTextureOnSide(0, meta), corner(b.minX, b.maxY, b.minZ), {0, -1, 0}, {0, 0, 1},
                   b.minY, b.maxY, b.minZ, b.maxZ, true);
    }
    if (!hiddenBy(renderer, b.maxX == 1, x + 1, y, z)) {
        v.normal = {1, 0, 0};
        renderFace(renderer, getTextureOnSide(1, meta), corner(b.maxX, b.minY, b.minZ), {0, 1, 0}, {0, 0, 1}, b.minY,
                   b.maxY, b.minZ, b.maxZ, true);
    }
}

void CubeBlock::renderFace(ChunkRenderer& renderer, const BlockAtlas::Texture& texture, glm::vec3 p, glm::vec3 u,
                           glm::vec3 v, double a, double b, double c, double d, bool flip) {
    // A thin wrapper, so subclasses reach drawFace through the class.
    drawFace(renderer, texture, p, u, v, a, b, c, d, flip);
}
