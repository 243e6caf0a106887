#pragma once
// Draws an item stack in the GUI: the kind's 8 x 8 icon at (x, y), then the
// count in white, centred over the slot 9 pixels above y, unless the stack is
// a single item of a kind that never stacks. The icons come from whoever
// draws items on the client (setItemIconDrawer); without one only the
// count is drawn.
#include <functional>

class ItemStack;
class Painter;

using ItemIconDrawer = std::function<void(Painter& painter, const ItemStack& stack, int x, int y)>;

void setItemIconDrawer(ItemIconDrawer drawer);
void drawItemStack(Painter& painter, const ItemStack& stack, int x, int y);
