/*
 * Implements the block-carrying item kind by forwarding display name, grinding output, glow and
 * icon to the block read from the stack's state, with a neutral fallback when the stack carries
 * none. Using the stack runs a chain of placement checks on the cell in front of the used face.
 * These are entity overlap, whether the current block can be replaced, and the block's own
 * canPlace. One item is taken only after the world accepts the edit.
 */
#include "Item/BlockItem.h"

#include <memory>

#include "Block/Block.h"
#include "Machine/Sides.h"
#include "World/Entity.h"
#include "World/LocalWorld.h"

BlockItem::BlockItem(std::string name) : StatefulItem(std::move(name)) { setMaxStackSize(256); }

std::string BlockItem::getDisplayName(const ItemStack& stack) const {
    const Block* block = getBlockInStack(stack);
    return block != nullptr ? block->displayName : "Block";
}

bool BlockItem::canMerge(const ItemStack& a, const ItemStack& b) const {
    // Both kinds are checked first, so the carried blocks are compared only between stacks of this
    // kind.
    return a.getItem() == this && b.getItem() == this && getBlockInStack(a) == getBlockInStack(b);
}

ItemStack BlockItem::getGrindingOutput(const ItemStack& stack) const {
    const Block* block = getBlockInStack(stack);
    return block != nullptr ? block->getGrindingOutput() : ItemStack();
}

glm::vec3 BlockItem::getGlowColor(const ItemStack& stack) const {
    const Block* block = getBlockInStack(stack);
    return block != nullptr ? block->getLightColor(0) : glm::vec3(0.0f);
}

void BlockItem::onUse(LocalWorld& world, Player& player, ItemStack& stack, int x, int y, int z, int side) const {
    const Block* block = getBlockInStack(stack);
    if (block == nullptr) return;
    const glm::ivec3 cell = sides::step(x, y, z, side);
    bool occupied = false;
    // forEachEntity has no early exit, so the flag skips further collision tests once any entity
    // would overlap the cell.
    world.forEachEntity([&](std::shared_ptr<Entity> entity) {
        if (!occupied) occupied = entity->wouldCollideWith(cell.x, cell.y, cell.z);
    });
    if (occupied) return;
    if (!world.getBlockAt(cell.x, cell.y, cell.z)->canReplaceWithPlacedBlock()) return;
    uint8_t meta = 0;
    if (!block->canPlace(world, player, cell.x, cell.y, cell.z, meta)) return;
    // A cell whose chunk waits (unreadable, still loading) refuses the edit:
    // then nothing is used.
    if (world.setBlockAt(cell.x, cell.y, cell.z, block->name, meta, true)) stack.shrink(1);
}

BlockAtlas::Texture BlockItem::getIcon(const ItemStack& stack) const {
    const Block* block = getBlockInStack(stack);
    return block != nullptr ? block->getIcon() : BlockAtlas::Texture{};
}
