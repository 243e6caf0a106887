#pragma once
// A hand tool that wears: each stack counts the uses spent. A worn-out tool
// stays in the inventory but no longer digs the blocks that need it; blocks a
// bare hand can dig still come out, without wear.
#include <string>

#include <glm/vec4.hpp>

#include "Item/BasicToolState.h"
#include "Item/ITool.h"
#include "Item/StatefulItem.h"

class Material;

class BasicTool : public StatefulItem<BasicToolState>, public ITool {
public:
    BasicTool(std::string name, Material& material, unsigned maxUses);

    // The bar along the icon's bottom row: hidden while nothing is used; its
    // coloured part is the uses left in eighths, green above half, yellow
    // above a fifth, red below.
    struct WearBar {
        bool shown = false;
        int width = 0;
        glm::vec4 color{0.0f};
    };
    WearBar wearBar(const ItemStack& stack) const;

    void getExtraToolTipLines(const ItemStack& stack, ToolTip& tip) const override;
    // Breaks the block; wears the tool unless a bare hand could have dug it
    // or the world refused the break.
    void harvest(ItemStack& stack, LocalWorld& world, int x, int y, int z) const override;

    int uses(const ItemStack& stack) const { return readState(stack).uses; }
    int& uses(ItemStack& stack) const { return writableState(stack).uses; }
    bool isWornOut(const ItemStack& stack) const { return uses(stack) >= int(maxUses); }

    // A wear outside 0..maxUses from a file or a peer refuses the stack.
    bool isStateInRange(const BasicToolState& state) const override;

    Material& material;
    const unsigned maxUses;

protected:
    // Adds one use, never past maxUses.
    void wear(ItemStack& stack) const;
};
