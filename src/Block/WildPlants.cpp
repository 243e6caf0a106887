/*
 * Builds the wild sprite blocks from boxes in eighths and face textures, and WildPlant gives the
 * plants their shared behaviour. Mushrooms and tulips check the block under the cell before
 * placement, tall grass rolls for seeds when harvested, and a crystal's meta picks one of six
 * sprites.
 */
#include "Block/WildPlants.h"

#include "Block/BlockRegistry.h"
#include "Item/ItemStack.h"
#include "World/LocalWorld.h"

namespace {

std::array<std::string, 6> allFaces(const std::string& texture) {
    return {texture, texture, texture, texture, texture, texture};
}

}  // namespace

// Always false, so no body ever collides with a plant even though its boxes are still drawn.
bool WildPlant::isIntersectedBy(World&, int, int, int, const BoundingBox<double>&) const { return false; }

bool WildPlant::canManuallyDig() const { return true; }

void WildPlant::onNeighborUpdated(LocalWorld& world, int x, int y, int z, int side) const {
    // Side 4 is the cell below, the face that takes the bottom textures elsewhere, so any update
    // from there breaks the plant, while changes on the other five sides are ignored.
    if (side == 4) world.breakBlock(x, y, z);
}

bool WildPlant::standsOnSoil(World& world, int x, int y, int z) {
    // Compares registry names, so only exactly these two blocks count as soil.
    const std::string& below = world.getBlockAt(x, y, z - 1)->name;
    return below == "main:dirt" || below == "main:grass";
}

Mushroom::Mushroom(std::string name, std::string displayName, const std::string& textureWord)
    : WildPlant(std::move(name), std::move(displayName), 1, makeSprites(textureWord)) {}

std::vector<SpriteBlock::Sprite> Mushroom::makeSprites(const std::string& word) {
    const std::string side = word + "MushroomSide";
    // A stem two eighths square and half a cell tall, a wide cap one eighth thick, and a narrower
    // crown on top; sides 4 and 5 take the bottom and top textures.
    return {{{side, side, side, side, word + "MushroomBottom", word + "MushroomTop"},
             {eighths(3, 3, 0, 5, 5, 4), eighths(1, 1, 4, 7, 7, 5), eighths(2, 2, 5, 6, 6, 6)}}};
}

bool Mushroom::canPlace(World& world, Player&, int x, int y, int z, uint8_t&) const {
    return standsOnSoil(world, x, y, z);
}

TallGrass::TallGrass(std::string name)
    : WildPlant(std::move(name), "Tall grass", 1,
                {{allFaces("grassTop"),
                  {eighths(2, 2, 0, 3, 3, 6), eighths(5, 3, 0, 6, 4, 5), eighths(3, 6, 0, 4, 7, 7),
                   eighths(1, 7, 0, 2, 8, 5), eighths(5, 7, 0, 6, 8, 6), eighths(7, 1, 0, 8, 2, 7)}}}) {}

void TallGrass::getHarvestedStacks(LocalWorld& world, int, int, int, std::vector<ItemStack>& stacks) const {
    if (world.probably(30)) stacks.push_back(blockRegistry.getBlockByName("main:wheatSeeds")->toItemStack(1));
}

Tulip::Tulip(std::string name) : WildPlant(std::move(name), "Tulip", 1, makeSprites()) {}

std::vector<SpriteBlock::Sprite> Tulip::makeSprites() {
    return {{{"tulipSide", "tulipSide", "tulipSide", "tulipSide", "tulipTop", "tulipTop"},
             {eighths(4, 4, 0, 5, 5, 4), eighths(3, 3, 4, 6, 6, 8)}}};
}

bool Tulip::canPlace(World& world, Player&, int x, int y, int z, uint8_t&) const {
    return standsOnSoil(world, x, y, z);
}

Crystal::Crystal(std::string name, std::string displayName, const std::string& textureName, glm::vec3 lightColor,
                 std::string dropName)
    : SpriteBlock(std::move(name), std::move(displayName), 500, makeSprites(textureName)),
      lightColor(lightColor),
      dropName(std::move(dropName)) {}

std::vector<SpriteBlock::Sprite> Crystal::makeSprites(const std::string& textureName) {
    const auto faces = allFaces(textureName);
    return {
        {faces, {eighths(0, 1, 1, 6, 4, 4), eighths(0, 5, 3, 7, 8, 6), eighths(0, 0, 5, 8, 3, 8)}},
        {faces, {eighths(2, 1, 1, 8, 4, 4), eighths(1, 5, 3, 8, 8, 6), eighths(0, 0, 5, 8, 3, 8)}},
        {faces, {eighths(1, 0, 1, 4, 6, 4), eighths(5, 0, 3, 8, 7, 6), eighths(0, 0, 5, 3, 8, 8)}},
        {faces, {eighths(1, 2, 1, 4, 8, 4), eighths(5, 1, 3, 8, 8, 6), eighths(0, 0, 5, 3, 8, 8)}},
        {faces, {eighths(1, 1, 0, 4, 4, 6), eighths(3, 5, 0, 6, 8, 7), eighths(5, 0, 0, 8, 3, 8)}},
        {faces, {eighths(1, 1, 2, 4, 4, 8), eighths(3, 5, 1, 6, 8, 8), eighths(5, 0, 0, 8, 3, 8)}},
    };
}

void Crystal::getHarvestedStacks(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks) const {
    if (dropName.empty()) {
        Block::getHarvestedStacks(world, x, y, z, stacks);
        return;
    }
    stacks.push_back(blockRegistry.getBlockByName(dropName)->toItemStack(1));
}

glm::vec3 Crystal::getLightColor(uint8_t) const { return lightColor; }
