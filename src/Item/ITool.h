#pragma once
// An item the player digs with. The player finds it by a dynamic cast of the
// held stack's kind; without one the bare hand serves.
#include "Item/ItemStack.h"

class Block;
class LocalWorld;

class ITool {
public:
    virtual ~ITool() = default;
    // Whether the stack may dig the block at all.
    virtual bool canDig(const ItemStack& stack, Block& block) const = 0;
    // Dig progress added per tick; the block breaks when it reaches its hardness.
    virtual float getPowerAgainst(const ItemStack& stack, Block& block) const = 0;
    // The dig finished: break the block at the cell and wear the stack.
    virtual void harvest(ItemStack& stack, LocalWorld& world, int x, int y, int z) const = 0;
};
