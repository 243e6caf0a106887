#pragma once
// The first tool: digs plain stone (and whatever a bare hand digs) at power 1.
#include <string>

#include "Item/BasicTool.h"

class BrickHammer : public BasicTool {
public:
    explicit BrickHammer(std::string name);

    std::string getDisplayName(const ItemStack& stack) const override;
    bool canDig(const ItemStack& stack, Block& block) const override;
    float getPowerAgainst(const ItemStack& stack, Block& block) const override;
};
