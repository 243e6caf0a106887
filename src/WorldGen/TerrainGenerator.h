#pragma once
// Surface heights and the upper world: every column's top height blends the
// height ranges of the four nearest biome cells and is roughened by gradient
// noise. Heights are computed one 256×256-column region at a time and cached;
// the tunnel and decoration steps read them through getTopZ.
//
// Threads: many generation threads read heights at once. The region cache has
// its own reader/writer lock and computes a missing region outside it,
// shared by the threads that wait for it (see RegionCache); the noise's angle cache is shared, so the short step that
// collects a region's gradients holds the noise lock. Lock order: a region
// entry, then the noise lock, then the biome lock.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "WorldGen/ChunkCells.h"
#include "WorldGen/GridMemory.h"
#include "WorldGen/HashNode.h"
#include "WorldGen/Perlin2D.h"
#include "WorldGen/RegionCache.h"

class WorldGenerator;
class TerrainGenerator;

// The top heights of a box of columns, read from the height regions once:
// the steps of one chunk look at the columns around it many times.
class ColumnTops {
public:
    // The box of `width` × `height` columns from (x0, y0); wraps at the ends
    // of the coordinate range like every column coordinate.
    ColumnTops(TerrainGenerator& terrain, int x0, int y0, int width, int height);
    // The top of a column inside the box.
    int at(int x, int y) const {
        return tops[size_t(uint32_t(y) - uint32_t(y0)) * size_t(width) + size_t(uint32_t(x) - uint32_t(x0))];
    }
    bool covers(int x, int y, int w, int h) const {
        return uint32_t(x) - uint32_t(x0) + uint32_t(w) <= uint32_t(width) &&
               uint32_t(y) - uint32_t(y0) + uint32_t(h) <= uint32_t(height);
    }
    // The chunk column cell of (x, y) and the eight around it.
    static ColumnTops aroundCell(TerrainGenerator& terrain, int x, int y);

private:
    int x0, y0, width, height;
    std::vector<int32_t> tops;
};

class TerrainGenerator {
public:
    static constexpr int regionSize = 256;
    // The origin coordinate of the region holding coordinate v.
    static constexpr uint32_t regionOf(uint32_t v) { return v & ~uint32_t(regionSize - 1); }
    // Top heights of one region, column (lx, ly) at lx + 256·ly; allocated
    // and written whole by computeGridAt.
    struct TerrainGrid {
        static constexpr size_t columns = size_t(regionSize) * regionSize;
        GridMemory::Array<int32_t> heights;
        size_t bytes() const { return sizeof(*this) + (heights ? columns * sizeof(int32_t) : 0); }
    };

    TerrainGenerator(WorldGenerator& generator, size_t maxCachedRegions);

    // The heights of the region with that origin (multiples of 256).
    std::shared_ptr<const TerrainGrid> gridAt(int regionX, int regionY);
    // Computes that region's heights now if no thread has entered them yet
    // (see RegionCache::prefetch).
    void prefetchGridAt(int regionX, int regionY);
    // The z of the surface cell of column (x, y).
    int getTopZ(int x, int y);
    // Tops of the w × h columns from (x0, y0), row by row, into out; each
    // region is looked up once. Coordinates wrap at the ends of the range.
    void getTopZArea(int x0, int y0, int w, int h, int32_t* out);
    // With `steps`, threads waiting for the same grid share the work.
    void computeGridAt(TerrainGrid& grid, int regionX, int regionY, SharedSteps* steps = nullptr);
    // One column computed straight from the noise and the biomes, without the
    // region grid: the definition computeGridAt must agree with.
    int computeTopZ(int x, int y);
    // Surface, ground, stone below sea level and lakes, for chunks whose
    // origin z is −16 or higher.
    void generate(ChunkCells& chunk);

    size_t cacheBytes() const;
    const RegionCache<TerrainGrid>& cache() const { return grids; }

    WorldGenerator& generator;
    const HashNode node;

private:
    // Calls visit(i, j, columns, rows) for the part of the box of w × h
    // columns from (x0, y0) in each region it touches: the columns from
    // (x0 + i, y0 + j).
    template <typename Visit>
    static void forEachRegion(int x0, int y0, int w, int h, const Visit& visit);
    // The weight of column coordinate x between the cell centres around it.
    static float blendWeight(int x);

    mutable std::mutex noiseLock;
    Perlin2D noise;
    RegionCache<TerrainGrid> grids;
};
