/*
 * Supplies the default behaviour of item kinds: no use action, no extra tooltip, merging by kind
 * alone, no grinding output and no glow. Drawing is handed to the client drawing hook when one
 * exists. setMaxStackSize and requireOwnStack end the program through crash on bad input.
 */
#include "Item/Item.h"

#include "Core/Format.h"
#include "Core/Log.h"
#include "World/ClientDrawing.h"

Item::Item(std::string name) : name(std::move(name)) {}

void Item::draw(GraphicsContext& context, int x, int y, const ItemStack& stack) const {
    // Without a client drawing hook, nothing is drawn.
    if (ClientDrawing* drawing = clientDrawing()) drawing->drawItem(context, x, y, *this, stack);
}

void Item::draw3D(GraphicsContext& context, WorldRenderer& display, glm::vec3 position, const ItemStack& stack) const {
    if (ClientDrawing* drawing = clientDrawing()) drawing->drawItem3D(context, display, position, *this, stack);
}

void Item::onUse(LocalWorld&, Player&, ItemStack&, int, int, int, int) const {}

void Item::getExtraToolTipLines(const ItemStack&, ToolTip&) const {}

bool Item::canMerge(const ItemStack& a, const ItemStack& b) const {
    // The default ignores state; kinds with per-stack state narrow it.
    return a.getItem() == b.getItem();
}

ItemStack Item::getGrindingOutput(const ItemStack&) const { return ItemStack(); }

glm::vec3 Item::getGlowColor(const ItemStack&) const { return glm::vec3(0.0f); }

Item& Item::setMaxStackSize(int size) {
    if (size < 1 || size > ItemStack::maxCount) {
        // A size of 0 ends the program at registration.
        crash(formatString("Maximum stack size $+ of $+ is outside 1..$+", size, name, ItemStack::maxCount));
    }
    maxStackSize = size;
    return *this;
}

void Item::requireOwnStack(const ItemStack& stack) const {
    if (stack.getItem() != this) {
        // An empty stack has no kind, so the message names "nothing".
        crash(formatString("State of a stack of $+ reached through $+",
                           stack.getItem() == nullptr ? std::string("nothing") : stack.getItem()->name, name));
    }
}
