/*
 * Keeps one process-wide icon drawer in a function-local static, which setItemIconDrawer replaces
 * and drawItemStack calls before drawing the count; an empty stack draws nothing at all.
 */
#include "UI/ItemStackDrawing.h"

#include <string>

#include "Presentation/Material.h"
#include "Item/ItemStack.h"
#include "UI/GuiText.h"
#include "UI/Painter.h"

namespace {
ItemIconDrawer& iconDrawer() {
    static ItemIconDrawer drawer;
    return drawer;
}
}  // namespace

void setItemIconDrawer(ItemIconDrawer drawer) { iconDrawer() = std::move(drawer); }

void drawItemStack(Painter& painter, const ItemStack& stack, int x, int y) {
    if (stack.getItem() == nullptr) return;
    if (iconDrawer()) iconDrawer()(painter, stack, x, y);
    // A count of 1 is still drawn when the kind can stack, so only single unstackable items go
    // without a number.
    if (stack.getCount() == 1 && stack.getMaxStackSize() == 1) return;
    const std::string count = std::to_string(stack.getCount());
    const int width = measureText(Material::fntGenericText, count).x;
    painter.setColor({1, 1, 1, 1});
    painter.drawText(Material::fntGenericText, x + (20 - width) / 2 - 6, y - 9, count, false);
}
