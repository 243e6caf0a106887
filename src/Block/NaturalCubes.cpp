/*
 * Sets each natural cube's display name, hardness and two texture names, and answers icon and face
 * queries with one of the two textures fetched at registration. Since none reads the meta byte, a
 * cube looks the same in every state.
 */
#include "Block/NaturalCubes.h"

TwoTextureCube::TwoTextureCube(std::string name, std::string displayName, float hardness, std::string firstName,
                               std::string secondName)
    : CubeBlock(std::move(name), std::move(displayName), hardness),
      firstName(std::move(firstName)),
      secondName(std::move(secondName)) {}

void TwoTextureCube::registerTextures(BlockAtlas& atlas) {
    first = atlas[firstName];
    second = atlas[secondName];
}

namespace {
// Sides 4 and 5 are −z and +z, the faces below and above the cell.
bool isTopOrBottom(int side) { return side == 4 || side == 5; }
}  // namespace

OakLog::OakLog(std::string name) : TwoTextureCube(std::move(name), "Oak Log", 200, "oakLogTopBottom", "oakLogSide") {}
BlockAtlas::Texture OakLog::getIcon() const { return first; }
BlockAtlas::Texture OakLog::getTextureOnSide(int side, uint8_t) const { return isTopOrBottom(side) ? first : second; }

BirchLog::BirchLog(std::string name)
    : TwoTextureCube(std::move(name), "Birch Log", 200, "birchLogTopBottom", "birchLogSide") {}
BlockAtlas::Texture BirchLog::getIcon() const { return first; }
BlockAtlas::Texture BirchLog::getTextureOnSide(int side, uint8_t) const {
    return isTopOrBottom(side) ? first : second;
}

Cactus::Cactus(std::string name) : TwoTextureCube(std::move(name), "Cactus", 200, "cactusTopBottom", "cactusSide") {
    // In cell units: an eighth in from each x and y face, and full height along z.
    setBounds(0.125f, 0.125f, 0, 0.875f, 0.875f, 1);
}
// Unlike the logs, the icon is the side texture.
BlockAtlas::Texture Cactus::getIcon() const { return second; }
BlockAtlas::Texture Cactus::getTextureOnSide(int side, uint8_t) const { return isTopOrBottom(side) ? first : second; }

Blob::Blob(std::string name) : TwoTextureCube(std::move(name), "Blob", 60, "blobFront", "blob") {}
BlockAtlas::Texture Blob::getIcon() const { return first; }
bool Blob::canManuallyDig() const { return true; }
glm::vec3 Blob::getLightColor(uint8_t) const { return glm::vec3(1, 1, 1); }
// Only side 2, −y, shows "blobFront"; the other five sides show "blob".
BlockAtlas::Texture Blob::getTextureOnSide(int side, uint8_t) const { return side == 2 ? first : second; }

Torch::Torch(std::string name) : TwoTextureCube(std::move(name), "Torch", 30, "torch", "torchTop") {
    // A quarter-wide stick from 0.375 to 0.625 across, three quarters of the cell high.
    setBounds(0.375f, 0.375f, 0, 0.625f, 0.625f, 0.75f);
}
BlockAtlas::Texture Torch::getIcon() const { return first; }
bool Torch::canManuallyDig() const { return true; }
glm::vec3 Torch::getLightColor(uint8_t) const { return glm::vec3(0.9f, 0.7f, 0.1f); }
// Swapped from the logs: the ends take the second texture, "torchTop", and the four sides take
// "torch".
BlockAtlas::Texture Torch::getTextureOnSide(int side, uint8_t) const { return isTopOrBottom(side) ? second : first; }
