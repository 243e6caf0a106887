#pragma once
// Items' GUI icons (the 8 x 8 virtual-pixel square at x, y) with their
// decorations (wear bar, charge column, battery rows, capsule fluid), and
// the icon material a dropped item shows as a turning sprite.
class GraphicsContext;
class Item;
class ItemStack;
class Material;

void drawItemIcon(GraphicsContext& context, int x, int y, const Item& item, const ItemStack& stack);
// Null for kinds without an icon material (block items draw atlas tiles).
Material* itemIconMaterial(const Item& item, const ItemStack& stack);
