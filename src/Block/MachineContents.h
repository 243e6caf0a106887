#pragma once
// What a broken machine block drops beyond itself: copies of the non-empty
// slots of its cell's machine, in slot order, when the machine holds items.
#include <vector>

class ItemStack;
class LocalWorld;

void appendMachineContents(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks);
