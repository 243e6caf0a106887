#pragma once
// Winding tunnels: each 256×256×256-cell region owns up to 127 tunnels, each
// a chain of 64..109 overlapping balls drifting through the region and into
// its neighbours. The carved cells are computed into bit grids from the
// tunnels of the region and of its 26 neighbours, then chunks copy the
// carving out of the grids. Near the surface tunnels stay below lakes.
//
// A grid covers one slab of a region: 32 of its layers, all of its columns.
// Generating the surface needs only the slabs at z 0 and −32, not the whole
// regions below, and a grid is computed, cached and dropped per slab. The
// tunnels' geometry is still laid out relative to their region's origin, so
// the cells are those of a grid of the whole region.
//
// Chunks up to origin z 16 are carved, so cells up to z 31; isInsideTunnel
// answers from the grids for all of them, so that the decoration step's test
// of a surface cell always agrees with what was carved. The slab at z 0 keeps
// all its layers, slabs above it none.
//
// Floating point: double precision throughout; the ball test and the
// normalisation are evaluated as written in docs/worldgen.md.
//
// Threads: the grid cache has a reader/writer lock; a missing grid is
// computed outside it, shared by the threads that wait for it (see
// RegionCache), and a complete grid is only read.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "WorldGen/ChunkCells.h"
#include "WorldGen/GridMemory.h"
#include "WorldGen/HashNode.h"
#include "WorldGen/RegionCache.h"
#include "WorldGen/TerrainGenerator.h"

class WorldGenerator;

class TunnelGenerator {
public:
    static constexpr int regionSize = 256;
    // The origin coordinate of the region holding coordinate v.
    static constexpr uint32_t regionOf(uint32_t v) { return v & ~uint32_t(regionSize - 1); }
    // The highest chunk origin carved, and the top of that chunk.
    static constexpr int highestCarvedChunkZ = 16;
    static constexpr int highestCarvedZ = highestCarvedChunkZ + 15;
    // Near the surface a column is carved whole only when the tops around
    // it are above 0; the lowest of them counts from this height down.
    static constexpr int surfaceCarvingCap = 16;
    static constexpr int maxSegments = 128;
    // A region owns at most this many tunnels.
    static constexpr int maxTunnels = 127;

    struct TunnelSegment {
        double radius;
        glm::dvec3 direction;
    };
    struct Tunnel {
        glm::ivec3 start;
        glm::dvec3 direction;
        int32_t count;
        // The first ceil(count / 8) · 8 are decoded, the first count used.
        TunnelSegment segments[maxSegments];
    };
    static constexpr int slabLayers = 32;
    // One flag per cell of a slab of a region: the layers firstLayer ..
    // firstLayer + layers − 1 (region-local z). Coordinates are
    // region-local; cell (x, y, z) is bit i mod 32 of word i / 32 with
    // i = x + 256y + 65536(z − firstLayer). Layers not kept read as clear.
    struct CaveGrid {
        static constexpr size_t wordsPerLayer = size_t(regionSize) * regionSize / 32;

        int firstLayer = 0;
        int layers = 0;

        // All the words of the kept layers.
        std::span<const uint32_t> flags() const { return {words.get(), wordsPerLayer * size_t(layers)}; }

        // Keeps `layerCount` layers from `first`, all flags clear.
        void reset(int first, int layerCount);
        // The same with the flags left indeterminate until clearLayer; a
        // whole slab's words come from the pool when one is given.
        void allocate(int first, int layerCount, const std::shared_ptr<GridMemory>& pool = nullptr);
        // Clears the flags of one kept layer (region-local z).
        void clearLayer(int z);
        bool holds(int z) const { return unsigned(z - firstLayer) < unsigned(layers); }
        static size_t indexOf(int x, int y, int layer) { return size_t(x) + 256 * size_t(y) + 65536 * size_t(layer); }
        bool get(int x, int y, int z) const {
            if (!holds(z)) return false;
            size_t i = indexOf(x, y, z - firstLayer);
            return (words[i >> 5] >> (i & 31)) & 1;
        }
        void set(int x, int y, int z, bool value);
        // The 16 flags from (x, y, z) towards +x; x a multiple of 16.
        uint32_t row16(int x, int y, int z) const {
            if (!holds(z)) return 0;
            size_t i = indexOf(x, y, z - firstLayer);
            return (words[i >> 5] >> (i & 31)) & 0xffff;
        }
        // Sets the flag of every kept cell whose integer coordinates lie
        // within radius of the centre (region-local coordinates).
        void carveSphere(const glm::dvec3& centre, double radius) {
            carveSphere(centre, radius, firstLayer, firstLayer + layers - 1);
        }
        // The same for the kept cells of layers zFrom .. zTo only.
        void carveSphere(const glm::dvec3& centre, double radius, int zFrom, int zTo);
        size_t bytes() const { return sizeof(*this) + wordsPerLayer * size_t(layers) * sizeof(uint32_t); }

    private:
        void setRun(int y, int layer, int x0, int x1);

        GridMemory::Array<uint32_t> words;  // wordsPerLayer per kept layer
    };
    // How many layers the slab from region-local `firstLayer` of the region
    // at `regionZ` keeps: 32, none above z 31.
    static int layersOfSlab(int regionZ, int firstLayer);

    TunnelGenerator(WorldGenerator& generator, size_t maxCachedSlabs);

    // Appends the tunnels that start in the region containing the cell.
    void computeTunnelsAt(std::vector<Tunnel>& out, glm::ivec3 cell);
    static void decodeSegments(TunnelSegment* out, uint64_t v);
    // Carves every tunnel that reaches the given layers of a region; with
    // `steps`, threads waiting for the same grid share the work.
    void computeGridAt(CaveGrid& grid, int regionX, int regionY, int regionZ, int firstLayer, int layers,
                       SharedSteps* steps = nullptr);
    // The grid of the slab that holds the world cell, computed on first use.
    std::shared_ptr<const CaveGrid> gridAt(int x, int y, int z);
    // Computes that grid now if no thread has entered it yet (see
    // RegionCache::prefetch); nothing for a cell above z 31.
    void prefetchGridAt(int x, int y, int z);
    // Whether a world cell lies in a tunnel; false above z 31, where nothing
    // is carved.
    bool isInsideTunnel(int x, int y, int z);
    void generate(ChunkCells& chunk);
    // The same with the tops of the columns around the chunk at hand; they
    // must cover the chunk and one column around it.
    void generate(ChunkCells& chunk, const ColumnTops& tops);

    size_t cacheBytes() const { return grids.bytes(); }
    const RegionCache<CaveGrid>& cache() const { return grids; }

    // Repeated isInsideTunnel tests that keep the last few grids at hand
    // (surfaces around sea level switch between the slabs at z 0 and −32).
    class Probe {
    public:
        explicit Probe(TunnelGenerator& tunnels) : tunnels(tunnels) {}
        bool isInsideTunnel(int x, int y, int z);

    private:
        struct Held {
            std::shared_ptr<const CaveGrid> grid;
            uint32_t regionX = 0, regionY = 0, slabZ = 0;
        };
        TunnelGenerator& tunnels;
        Held held[4];
        unsigned nextSlot = 0;
    };

private:
    // The tunnels of one region; with `near`, only those whose balls can
    // reach the layers firstLayer .. firstLayer + layers − 1 of the region
    // with that origin.
    // Only the region's tunnels with index in [firstTunnel, endTunnel).
    void appendTunnels(std::vector<Tunnel>& out, glm::ivec3 cell, const glm::ivec3* near, int firstLayer, int layers,
                       int firstTunnel = 0, int endTunnel = maxTunnels);
    struct Ball {
        glm::dvec3 centre;
        double radius;
    };
    // Appends the balls of a tunnel that touch the layers the grid keeps, in
    // grid-local coordinates.
    static void appendBalls(std::vector<Ball>& out, const CaveGrid& grid, const Tunnel& tunnel, glm::ivec3 origin);
    // Calls lookup(key, compute) with the cache key of the slab that holds
    // the cell and the computation of its grid.
    template <typename Lookup>
    auto withSlabOf(int x, int y, int z, const Lookup& lookup);
    // Chunks below −16 take every carved cell.
    void carveDeep(ChunkCells& chunk);

    RegionCache<CaveGrid> grids;

public:
    WorldGenerator& generator;
    const HashNode node;
};
