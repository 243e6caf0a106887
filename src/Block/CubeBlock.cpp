#include "Block/CubeBlock.h"

#include "Graphics/ChunkRenderer.h"

CubeBlock::CubeBlock(std::string name, std::string displayName, float hardness)
    : Block(std::move(name), std::move(displayName), hardness) {}

void CubeBlock::setBounds(float minX, float minY, float minZ, float maxX, float maxY, float maxZ) {
    bounds = {minX, minY, minZ, maxX, maxY, maxZ};
    unitBounds = bounds == BoundingBox<double>{0, 0, 0, 1, 1, 1};
}

bool CubeBlock::isFullyOpaque() const {
    return unitBounds;
}

void CubeBlock::getCollisionBoxes(World&, int x, int y, int z, std::vector<BoundingBox<double>>& boxes) const {
    boxes.push_back({x + bounds.minX, y + bounds.minY, z + bounds.minZ, x + bounds.maxX, y + bounds.maxY,
                     z + bounds.maxZ});
}

void CubeBlock::render(ChunkRenderer& renderer, int x, int y, int z, uint8_t meta) const {
    const BoundingBox<double>& box = bounds;
    const glm::vec3 cell(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    // Cell corner (single precision) plus bounds (double), rounded to single.
    auto corner = [&](double dx, double dy, double dz) {
        return glm::vec3(static_cast<float>(cell.x + dx), static_cast<float>(cell.y + dy),
                         static_cast<float>(cell.z + dz));
    };
    struct Face {
        int side;
        bool onEdge;
        glm::ivec3 neighbour;
        glm::vec3 normal;
        glm::vec3 p;
        glm::vec3 u, v;
        double a, b, c, d;
        bool flip;
    };
    const Face faces[6] = {
        {5, box.maxZ == 1, {0, 0, 1}, {0, 0, 1}, corner(box.minX, box.minY, box.maxZ), {1, 0, 0}, {0, 1, 0},
         box.minX, box.maxX, box.minY, box.maxY, false},
        {4, box.minZ == 0, {0, 0, -1}, {0, 0, -1}, corner(box.minX, box.maxY, box.minZ), {1, 0, 0}, {0, -1, 0},
         box.minX, box.maxX, box.minY, box.maxY, false},
        {2, box.minY == 0, {0, -1, 0}, {0, -1, 0}, corner(box.minX, box.minY, box.minZ), {1, 0, 0}, {0, 0, 1},
         box.minX, box.maxX, box.minZ, box.maxZ, true},
        {3, box.maxY == 1, {0, 1, 0}, {0, 1, 0}, corner(box.maxX, box.maxY, box.minZ), {-1, 0, 0}, {0, 0, 1},
         box.minX, box.maxX, box.minZ, box.maxZ, true},
        {0, box.minX == 0, {-1, 0, 0}, {-1, 0, 0}, corner(box.minX, box.maxY, box.minZ), {0, -1, 0}, {0, 0, 1},
         box.minY, box.maxY, box.minZ, box.maxZ, true},
        {1, box.maxX == 1, {1, 0, 0}, {1, 0, 0}, corner(box.maxX, box.minY, box.minZ), {0, 1, 0}, {0, 0, 1},
         box.minY, box.maxY, box.minZ, box.maxZ, true},
    };
    for (const Face& face : faces) {
        if (face.onEdge &&
            renderer.getBlockAt(x + face.neighbour.x, y + face.neighbour.y, z + face.neighbour.z)->isFullyOpaque()) {
            continue;
        }
        BlockAtlas::Texture texture = getTextureOnSide(face.side, meta);
        renderer.currentVertex.normal = face.normal;
        renderFace(renderer, texture, face.p, face.u, face.v, face.a, face.b, face.c, face.d, face.flip);
    }
}

void CubeBlock::renderFace(ChunkRenderer& renderer, const BlockAtlas::Texture& texture, glm::vec3 p, glm::vec3 u,
                           glm::vec3 v, double a, double b, double c, double d, bool flip) {
    renderer.currentVertex.uVec = u;
    renderer.currentVertex.vVec = v;
    const float w = texture.uMax - texture.uMin;
    const float h = texture.vMax - texture.vMin;
    const float uA = static_cast<float>(texture.uMin + a * w);
    const float uB = static_cast<float>(texture.uMin + b * w);
    const float vC = static_cast<float>(flip ? texture.vMax - d * h : texture.vMin + c * h);
    const float vD = static_cast<float>(flip ? texture.vMax - c * h : texture.vMin + d * h);
    const glm::vec3 along = static_cast<float>(b - a) * u;
    const glm::vec3 up = static_cast<float>(d - c) * v;
    const glm::vec3 positions[4] = {p + along, p + up, p, p + along + up};
    const glm::vec2 texCoords[4] = {{uB, vD}, {uA, vC}, {uA, vD}, {uB, vC}};
    renderer.appendQuad(positions, texCoords);
}
