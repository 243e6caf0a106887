#pragma once
// What an inventory window's item slots ask of the controller behind the
// window: the stack a slot shows, the colour of its highlight frame, the
// controller's own tool-tip lines for it, and the clicks. Slot numbers are
// the controller's own (0 to 49 the player's inventory, 100 + n slot n of
// the bound machine).
#include <glm/vec4.hpp>

#include "Item/ItemStack.h"

class ToolTip;

class ItemSlotHost {
public:
    virtual ~ItemSlotHost() = default;
    virtual ItemStack getStack(int slot) = 0;
    virtual glm::vec4 getSlotHighlight(int slot, const ItemStack& stack) = 0;
    virtual void getExtraToolTipLines(int slot, const ItemStack& stack, ToolTip& tip) = 0;
    virtual void onSlotLeftClick(int slot) = 0;
    virtual void onSlotRightClick(int slot) = 0;
};
