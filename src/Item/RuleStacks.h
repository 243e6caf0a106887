#pragma once
// Stacks named in the game's rule tables. A missing name is a broken table
// and ends the program.
#include <string>

#include "Item/ItemStack.h"

class Block;

// `count` items of the kind registered under `name`.
ItemStack ruleItemStack(const std::string& name, int count = 1);
// `count` block items of the block registered under `name`.
ItemStack ruleBlockStack(const std::string& name, int count = 1);
// Whether a full name ends with the text.
inline bool nameEndsWith(const std::string& name, const std::string& end) {
    return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
}
// The block a stack carries, when it is a block item that carries one.
const Block* carriedBlock(const ItemStack& stack);
