#pragma once
// The one item kind of every block ("main:block"): a stack carries its block
// in its state, so stacks of stone and of planks never merge. Using it places
// the block; name, icon, glow and grinding output come from the block.
//
// A stack that carries no block (made from the kind's name alone) is inert:
// it places nothing, grinds to nothing and glows with no light.
#include <string>

#include <glm/vec3.hpp>

#include "Item/BlockItemState.h"
#include "Item/StatefulItem.h"
#include "Presentation/BlockAtlas.h"

class BlockItem : public StatefulItem<BlockItemState> {
public:
    explicit BlockItem(std::string name);

    // The carried block; null for a stack without one.
    Block* getBlockInStack(const ItemStack& stack) const { return readState(stack).block; }

    std::string getDisplayName(const ItemStack& stack) const override;
    // Same kind and same block.
    bool canMerge(const ItemStack& a, const ItemStack& b) const override;
    ItemStack getGrindingOutput(const ItemStack& stack) const override;
    glm::vec3 getGlowColor(const ItemStack& stack) const override;
    // Places the block in the cell in front of the used face.
    void onUse(LocalWorld& world, Player& player, ItemStack& stack, int x, int y, int z, int side) const override;

    // The block's atlas tile, drawn 8 x 8 as the icon; an unassigned record
    // for a stack without block.
    BlockAtlas::Texture getIcon(const ItemStack& stack) const;
};
