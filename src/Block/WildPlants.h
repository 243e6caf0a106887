#pragma once
// The small wild sprite blocks: mushrooms and tulips (placed only on dirt or
// grass), tall grass (the source of wheat seeds) and crystals growing out of
// one face of their cell. The plants are soft, let bodies pass and fall apart
// as soon as the cell below them changes; crystals are hard, solid and glow.
#include <glm/vec3.hpp>

#include "Block/SpriteBlock.h"

// What the three plants share: hand digging, no collision with bodies, and
// breaking when the cell below changes.
class WildPlant : public SpriteBlock {
public:
    using SpriteBlock::SpriteBlock;
    bool isIntersectedBy(World& world, int x, int y, int z, const BoundingBox<double>& box) const override;
    using SpriteBlock::isIntersectedBy;
    bool canManuallyDig() const override;
    void onNeighborUpdated(LocalWorld& world, int x, int y, int z, int side) const override;

protected:
    // Dirt or grass below.
    static bool standsOnSoil(World& world, int x, int y, int z);
};

class Mushroom : public WildPlant {
public:
    Mushroom(std::string name, std::string displayName, const std::string& textureWord);
    bool canPlace(World& world, Player& player, int x, int y, int z, uint8_t& meta) const override;
    static std::vector<Sprite> makeSprites(const std::string& word);
};

class TallGrass : public WildPlant {
public:
    explicit TallGrass(std::string name);
    // Wheat seeds about three times in ten, else nothing.
    void getHarvestedStacks(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks) const override;
};

class Tulip : public WildPlant {
public:
    explicit Tulip(std::string name);
    bool canPlace(World& world, Player& player, int x, int y, int z, uint8_t& meta) const override;
    static std::vector<Sprite> makeSprites();
};

// Three prisms growing from the cell face of side meta mod 6.
class Crystal : public SpriteBlock {
public:
    Crystal(std::string name, std::string displayName, const std::string& textureName, glm::vec3 lightColor,
            std::string dropName);
    // The block named by the drop name (itself when that is empty).
    void getHarvestedStacks(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks) const override;
    glm::vec3 getLightColor(uint8_t meta) const override;

    static std::vector<Sprite> makeSprites(const std::string& textureName);

    const glm::vec3 lightColor;
    const std::string dropName;
};
