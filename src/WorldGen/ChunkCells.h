#pragma once
// The cells of one chunk while the generator fills it: plain arrays in the
// chunk's cell order (x + 16y + 256z) and the chunk's origin, the world cell of
// local (0, 0, 0). Generation works on this private copy and hands the result
// to the shared chunk in one pass, so the generators need no atomics.
#include <array>
#include <cstdint>

struct ChunkCells {
    static constexpr int size = 16;
    static constexpr int numCells = size * size * size;
    static constexpr int index(int x, int y, int z) { return x + size * y + size * size * z; }

    ChunkCells(int32_t originX, int32_t originY, int32_t originZ)
        : originX(originX), originY(originY), originZ(originZ) {}

    // Local coordinates 0..15; no range checks.
    int32_t& at(int x, int y, int z) { return ids[index(x, y, z)]; }
    int32_t at(int x, int y, int z) const { return ids[index(x, y, z)]; }
    uint8_t& meta(int x, int y, int z) { return metas[index(x, y, z)]; }
    uint8_t meta(int x, int y, int z) const { return metas[index(x, y, z)]; }

    std::array<int32_t, numCells> ids{};
    std::array<uint8_t, numCells> metas{};
    int32_t originX, originY, originZ;
};
