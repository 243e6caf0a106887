/*
 * Builds stacks for the rule tables from registry names, ending the program when a table names an
 * unregistered item or block, and reads back which block a block item carries.
 */
#include "Item/RuleStacks.h"

#include "Block/Block.h"
#include "Block/BlockRegistry.h"
#include "Core/Format.h"
#include "Core/Log.h"
#include "Item/BlockItemState.h"
#include "Item/ItemRegistry.h"
#include "Item/StatefulItem.h"

ItemStack ruleItemStack(const std::string& name, int count) {
    Item* kind = itemRegistry.getItemByName(name);
    if (kind == nullptr) crash(formatString("A rule table names the unknown item '$+'", name));
    return ItemStack(*kind, count);
}

ItemStack ruleBlockStack(const std::string& name, int count) {
    if (!blockRegistry.isValidBlock(name)) crash(formatString("A rule table names the unknown block '$+'", name));
    // An empty result is taken to mean the block item kind "main:block" is not registered.
    ItemStack stack = blockRegistry.getBlockByName(name)->toItemStack(count);
    if (stack.isEmpty()) crash("A rule table needs the item \"main:block\"");
    return stack;
}

const Block* carriedBlock(const ItemStack& stack) {
    // A stack of any other kind fails the cast, so it gives null.
    const auto* blockItem = dynamic_cast<const StatefulItem<BlockItemState>*>(stack.getItem());
    return blockItem != nullptr ? blockItem->readState(stack).block : nullptr;
}
