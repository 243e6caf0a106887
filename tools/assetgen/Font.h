#pragma once
#include "Canvas.h"

constexpr int fontCellWidth = 7;
constexpr int fontCellHeight = 9;

// The font image: 32 x 3 cells for the characters 32 to 127.
Canvas paintFont();
