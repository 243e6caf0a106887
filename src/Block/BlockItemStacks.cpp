// The operations of Block that deal in items.
#include "Block/Block.h"
#include "Item/BlockItemState.h"
#include "Item/Item.h"
#include "Item/ItemRegistry.h"
#include "Item/StatefulItem.h"
#include "World/LocalWorld.h"
#include "World/Player.h"

void Block::onInteract(LocalWorld& world, Player& player, int x, int y, int z, int side) const {
    ItemStack& held = player.holdingStack();
    // With an empty hand, getItem yields null and nothing happens.
    if (Item* item = held.getItem()) item->onUse(world, player, held, x, y, z, side);
}

void Block::getHarvestedStacks(LocalWorld&, int, int, int, std::vector<ItemStack>& stacks) const {
    stacks.push_back(toItemStack(1));
}

ItemStack Block::getGrindingOutput() const {
    // A block never given grindsTo grinds to an empty stack.
    if (grindingOutputName.empty()) return ItemStack();
    return ItemStack(grindingOutputName, 1);
}

ItemStack Block::toItemStack(int count) const {
    Item* item = itemRegistry.getItemByName("main:block");
    auto* blockItem = dynamic_cast<StatefulItem<BlockItemState>*>(item);
    // Without a registered main:block item of this stateful type, or for a count of 0 or less, the
    // result is empty, and getHarvestedStacks then appends that empty stack.
    if (blockItem == nullptr || count <= 0) return ItemStack();
    ItemStack stack(*item, count);
    // The registry owns the block; the state only names it.
    blockItem->writableState(stack).block = const_cast<Block*>(this);
    return stack;
}
