#pragma once
// The window icon: 64 by 64 RGBA pixels, rows top to bottom, bytes R, G, B, A.
#include <array>
#include <cstdint>

constexpr int iconSize = 64;
extern const std::array<uint8_t, iconSize * iconSize * 4> g_iconData;
