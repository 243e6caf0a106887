/*
 * Fills the window icon's RGBA pixels once, through a constexpr function that picks each pixel's
 * colour from its position and an integer hash; every pixel is fully opaque.
 */
#include "Graphics/WindowIcon.h"

#include <array>

namespace {
// A grass block seen from the side: a green top with a ragged edge over
// brown soil with darker specks, inside a dark outline.
constexpr std::array<uint8_t, iconSize * iconSize * 4> makeIcon() {
    std::array<uint8_t, iconSize * iconSize * 4> pixels{};
    for (int y = 0; y < iconSize; ++y) {
        for (int x = 0; x < iconSize; ++x) {
            uint32_t hash = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
            hash = (hash ^ (hash >> 13)) * 0x5bd1e995u;
            hash ^= hash >> 15;
            // Bits 29 and 30 of x times a constant give 0 to 3, so the grass ends between rows 18
            // and 21 per column.
            int grassDepth = 18 + static_cast<int>((static_cast<uint32_t>(x) * 2654435761u >> 29) & 3);
            uint8_t r, g, b;
            if (x < 4 || y < 4 || x >= iconSize - 4 || y >= iconSize - 4) {
                r = 0x1c, g = 0x16, b = 0x12;
            } else if (y < grassDepth) {
                // About one grass pixel in eight (low three hash bits zero) is lighter, and about
                // two soil pixels in sixteen are specks.
                bool light = (hash & 7) == 0;
                r = light ? 0x6c : 0x4a, g = light ? 0xb8 : 0x94, b = light ? 0x3e : 0x2c;
            } else {
                bool speck = (hash & 15) < 2;
                r = speck ? 0x5a : 0x8a, g = speck ? 0x3c : 0x5c, b = speck ? 0x24 : 0x38;
            }
            int i = (y * iconSize + x) * 4;
            pixels[i] = r;
            pixels[i + 1] = g;
            pixels[i + 2] = b;
            pixels[i + 3] = 0xff;
        }
    }
    return pixels;
}
}  // namespace

const std::array<uint8_t, iconSize * iconSize * 4> g_iconData = makeIcon();
