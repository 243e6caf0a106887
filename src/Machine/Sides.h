#pragma once
// Sides of a cell: 0 −x, 1 +x, 2 −y, 3 +y, 4 −z (below), 5 +z (above); the
// opposite side is side ^ 1. A side passed to a neighbour's operation always
// names the neighbour's own face towards the caller.
#include <glm/vec3.hpp>

namespace sides {

constexpr int below = 4;
constexpr int above = 5;

constexpr int opposite(int side) { return side ^ 1; }

// The cell one step from x, y, z towards `side`; any other value stays put.
constexpr glm::ivec3 step(int x, int y, int z, int side) {
    switch (side) {
        case 0: return {x - 1, y, z};
        case 1: return {x + 1, y, z};
        case 2: return {x, y - 1, z};
        case 3: return {x, y + 1, z};
        case 4: return {x, y, z - 1};
        case 5: return {x, y, z + 1};
        default: return {x, y, z};
    }
}

}  // namespace sides
