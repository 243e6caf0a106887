#pragma once
// Turns dirt and grass with air above into farmland when used on their top
// face. Never worn, never used up.
#include <string>

#include "Item/BasicItem.h"

class Rake : public BasicItem {
public:
    explicit Rake(std::string name);

    void onUse(LocalWorld& world, Player& player, ItemStack& stack, int x, int y, int z, int side) const override;
};
