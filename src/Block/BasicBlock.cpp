/*
 * A BasicBlock looks its single texture name up in the atlas at registration and shows that record
 * as its icon and on all six sides, whatever the meta. digManually turns on hand digging. Glass
 * and Leaves preset hand digging, and Leaves replace the default drop of the block itself.
 */
#include "Block/BasicBlock.h"

#include "Item/ItemStack.h"
#include "World/LocalWorld.h"

BasicBlock::BasicBlock(std::string name, std::string displayName, float hardness, std::string textureName)
    : CubeBlock(std::move(name), std::move(displayName), hardness), textureName(std::move(textureName)) {}

void BasicBlock::registerTextures(BlockAtlas& atlas) { texture = atlas[textureName]; }

BlockAtlas::Texture BasicBlock::getIcon() const { return texture; }

bool BasicBlock::canManuallyDig() const { return handDiggable; }

BlockAtlas::Texture BasicBlock::getTextureOnSide(int, uint8_t) const { return texture; }

BasicBlock& BasicBlock::digManually() {
    handDiggable = true;
    return *this;
}

Glass::Glass(std::string name) : BasicBlock(std::move(name), "Glass", 15, "glass") { digManually(); }

bool Glass::isFullyOpaque() const { return false; }

Leaves::Leaves(std::string name) : BasicBlock(std::move(name), "Leaves", 15, "leaves") { digManually(); }

void Leaves::getHarvestedStacks(LocalWorld& world, int, int, int, std::vector<ItemStack>& stacks) const {
    if (!world.probably(25)) return;
    ItemStack stick("main:stick", 1);
    // Only a non-empty stack is added, so a missing main:stick item yields no drop.
    if (!stick.isEmpty()) stacks.push_back(std::move(stick));
}
