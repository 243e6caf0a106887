/*
 * Converts each sprite's boxes from eighths of a cell to cell units when built, and its six
 * texture names into textures when registered, both kept per sprite. Render and collision pick one
 * sprite for a cell through spriteIndex of its meta byte and go over every box of it. Each box is
 * drawn as up to six quads, and a quad on the cell's boundary is skipped when the neighbour there
 * is fully opaque.
 */
#include "Block/SpriteBlock.h"

#include "Core/Format.h"
#include "Core/Log.h"
#include "World/ChunkRenderer.h"
#include "World/World.h"

SpriteBlock::SpriteBlock(std::string name, std::string displayName, float hardness, std::vector<Sprite> sprites)
    : Block(std::move(name), std::move(displayName), hardness), sprites(std::move(sprites)) {
    // Render and collision both index spriteBoxes, so an empty list is refused here.
    if (this->sprites.empty()) crash(formatString("Sprite block '$+' has no sprite!", this->name));
    for (const Sprite& sprite : this->sprites) {
        std::vector<BoundingBox<double>> boxes;
        for (const auto& b : sprite.boxes) {
            // Boxes with zero extent on any axis, such as 0,0,0,8,8,0, are dropped; the rest are
            // scaled from eighths to cell units, so 8 becomes 1.0.
            if ((b[3] - b[0]) * (b[4] - b[1]) * (b[5] - b[2]) == 0) continue;
            boxes.push_back({b[0] * 0.125, b[1] * 0.125, b[2] * 0.125, b[3] * 0.125, b[4] * 0.125, b[5] * 0.125});
        }
        spriteBoxes.push_back(std::move(boxes));
    }
}

void SpriteBlock::registerTextures(BlockAtlas& atlas) {
    for (const Sprite& sprite : sprites) {
        std::array<BlockAtlas::Texture, 6> textures;
        for (int side = 0; side < 6; ++side) textures[side] = atlas[sprite.textureNames[side]];
        faceTextures.push_back(textures);
    }
}

// The icon is sprite 0's side-2 (−y) face, or a default texture before registration.
BlockAtlas::Texture SpriteBlock::getIcon() const { return faceTextures.empty() ? BlockAtlas::Texture{} : faceTextures[0][2]; }

bool SpriteBlock::isFullyOpaque() const { return false; }

void SpriteBlock::getCollisionBoxes(World& world, int x, int y, int z, std::vector<BoundingBox<double>>& boxes) const {
    for (const BoundingBox<double>& b : spriteBoxes[spriteIndex(world.getBlockMeta(x, y, z))]) {
        boxes.push_back({x + b.minX, y + b.minY, z + b.minZ, x + b.maxX, y + b.maxY, z + b.maxZ});
    }
}

void SpriteBlock::render(ChunkRenderer& renderer, int x, int y, int z, uint8_t meta) const {
    for (const BoundingBox<double>& box : spriteBoxes[spriteIndex(meta)]) renderBox(renderer, x, y, z, meta, box);
}

void SpriteBlock::renderBox(ChunkRenderer& renderer, int x, int y, int z, uint8_t meta,
                            const BoundingBox<double>& b) const {
    if (faceTextures.empty()) return;  // not registered: nothing to show
    // Boxes and textures come from the same sprite index.
    const std::array<BlockAtlas::Texture, 6>& textures = faceTextures[spriteIndex(meta)];
    const float cx = float(x), cy = float(y), cz = float(z);
    auto at = [&](double dx, double dy, double dz) {
        return glm::vec3(float(cx + dx), float(cy + dy), float(cz + dz));
    };
    // A face reaching the cell's side is hidden by an opaque neighbour.
    auto hidden = [&](bool reaches, int nx, int ny, int nz) {
        return reaches && renderer.getBlockAt(nx, ny, nz)->isFullyOpaque();
    };
    const float x0 = float(b.minX), y0 = float(b.minY), z0 = float(b.minZ);
    const float x1 = float(b.maxX), y1 = float(b.maxY), z1 = float(b.maxZ);
    WorldVertex& v = renderer.currentVertex;
    // A face reaches the cell side when it is within a tenth of it; in eighths only 0 and 8
    // qualify, so a box ending at 7/8 = 0.875 always draws that face.
    if (!hidden(b.maxZ >= 0.9, x, y, z + 1)) {
        v.normal = {0, 0, 1};
        renderFace(renderer, textures[5], at(b.minX, b.minY, b.maxZ), {1, 0, 0}, {0, 1, 0}, x0, x1, y0, y1);
    }
    if (!hidden(b.minZ <= 0.1, x, y, z - 1)) {
        v.normal = {0, 0, -1};
        renderFace(renderer, textures[4], at(b.minX, b.maxY, b.minZ), {1, 0, 0}, {0, -1, 0}, x0, x1, y0, y1);
    }
    if (!hidden(b.minY <= 0.1, x, y - 1, z)) {
        v.normal = {0, -1, 0};
        renderFace(renderer, textures[2], at(b.minX, b.minY, b.minZ), {1, 0, 0}, {0, 0, 1}, x0, x1, z0, z1);
    }
    if (!hidden(b.maxY >= 0.9, x, y + 1, z)) {
        v.normal = {0, 1, 0};
        renderFace(renderer, textures[3], at(b.maxX, b.maxY, b.minZ), {-1, 0, 0}, {0, 0, 1}, x0, x1, z0, z1);
    }
    if (!hidden(b.minX <= 0.1, x - 1, y, z)) {
        v.normal = {-1, 0, 0};
        renderFace(renderer, textures[0], at(b.minX, b.maxY, b.minZ), {0, -1, 0}, {0, 0, 1}, y0, y1, z0, z1);
    }
    if (!hidden(b.maxX >= 0.9, x + 1, y, z)) {
        v.normal = {1, 0, 0};
        renderFace(renderer, textures[1], at(b.maxX, b.minY, b.minZ), {0, 1, 0}, {0, 0, 1}, y0, y1, z0, z1);
    }
}

void SpriteBlock::renderFace(ChunkRenderer& renderer, const BlockAtlas::Texture& texture, glm::vec3 origin,
                             glm::vec3 u, glm::vec3 v, float a, float b, float c, float d) {
    renderer.currentVertex.uVec = u;
    renderer.currentVertex.vVec = v;
    auto U = [&](float t) { return texture.uMin + (texture.uMax - texture.uMin) * t; };
    // V runs from vMax at t = 0 to vMin at t = 1.
    auto V = [&](float t) { return texture.vMax - (texture.vMax - texture.vMin) * t; };
    // The same a..d give both the face's place in the cell and its texture fractions, so a face
    // from x 0.125 to 0.875 shows the middle three quarters of the texture, and adjacent boxes
    // line up.
    const glm::vec3 along = (b - a) * u, up = (d - c) * v;
    // Positions and texture coordinates pair by index: origin + along takes (b, c), and origin
    // takes (a, c).
    const glm::vec3 positions[4] = {origin + along, origin + up, origin, origin + along + up};
    const glm::vec2 texCoords[4] = {{U(b), V(c)}, {U(a), V(d)}, {U(a), V(c)}, {U(b), V(d)}};
    renderer.appendQuad(positions, texCoords);
}
