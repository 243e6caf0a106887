#include "Block/PlayerQueries.h"

#include <cmath>

#include "Item/Item.h"
#include "World/Player.h"

bool isHoldingScrewdriver(Player& player) {
    const ItemStack& held = player.holdingStack();
    return !held.isEmpty() && held.getItem() != nullptr && held.getItem()->name == "main:screwdriver";
}

int getSideFacing2D(const Player& player) {
    // Quarter turns of the yaw, rounded; 3.1415 is the game's own constant.
    // The yaw may come from a peer: reduce before converting to int.
    const float turns = std::floor(player.yaw * 2.0f / 3.1415f + 0.5f);
    if (!std::isfinite(turns)) return 2;
    const int k = int(std::fmod(turns, 4.0f));
    static constexpr int sides[4] = {2, 0, 3, 1};
    return sides[k & 3];
}
