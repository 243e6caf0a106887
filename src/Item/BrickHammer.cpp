/*
 * Sets the brick hammer up as a basic tool and decides which blocks it may dig.
 */
#include "Item/BrickHammer.h"

#include "Block/Block.h"
#include "Presentation/Material.h"

BrickHammer::BrickHammer(std::string name) : BasicTool(std::move(name), Material::brickHammer, 32) {}

std::string BrickHammer::getDisplayName(const ItemStack&) const { return "Brick hammer"; }

bool BrickHammer::canDig(const ItemStack& stack, Block& block) const {
    // Hand-diggable blocks stay diggable by a worn-out hammer; only stone needs wear left.
    if (block.canManuallyDig()) return true;
    return block.name == "main:stone" && !isWornOut(stack);
}

float BrickHammer::getPowerAgainst(const ItemStack&, Block&) const { return 1.0f; }
