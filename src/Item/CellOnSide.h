#pragma once
// The cell in front of face `side` of a cell (0 -x, 1 +x, 2 -y, 3 +y, 4 -z,
// 5 +z); any other side leaves the cell as it is.
#include <glm/vec3.hpp>

inline glm::ivec3 cellOnSide(int x, int y, int z, int side) {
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
