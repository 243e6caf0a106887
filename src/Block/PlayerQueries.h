#pragma once
// What blocks ask of the player who uses or places them.
class Player;

// The selected stack holds at least one "main:screwdriver".
bool isHoldingScrewdriver(Player& player);

// The horizontal side of a block that faces back at the player (0 −x, 1 +x,
// 2 −y, 3 +y): looking along +y gives 2.
int getSideFacing2D(const Player& player);
