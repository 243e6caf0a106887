#pragma once
// The cells of the world: those of every chunk that lies one whole chunk
// inside the 32-bit range. The outermost layer of chunks is never made, so a
// step of up to one chunk from any cell of the world (a neighbouring cell, the
// origin of a neighbouring chunk) stays inside the 32-bit range, and the
// chunks at the world's edge simply have no neighbours beyond it. Cells
// outside read as air; signals and edits there find no chunk and are dropped.
#include <cmath>
#include <cstdint>

namespace worldRange {

constexpr int32_t minCell = INT32_MIN + 16;
constexpr int32_t maxCell = INT32_MAX - 16;

constexpr bool contains(int64_t c) { return c >= minCell && c <= maxCell; }
constexpr bool contains(int64_t x, int64_t y, int64_t z) { return contains(x) && contains(y) && contains(z); }

// Whether the cell holding a coordinate (a position) is a cell of the world.
inline bool containsPosition(double value) {
    double cell = std::floor(value);
    return cell >= double(minCell) && cell <= double(maxCell);
}

}  // namespace worldRange
