#pragma once
// Winding tunnels: each 256×256×256-cell region owns up to 127 tunnels, each
// a chain of 64..109 overlapping balls drifting through the region and into
// its neighbours. A region's carved cells are computed once into a bit grid
// from its own tunnels and those of its 26 neighbours; chunks copy the
// carving out of the grid. Near the surface tunnels stay below lakes.
//
// Tunnels carve only up to z 16, the height isInsideTunnel answers for, so
// that the decoration step's test of a surface cell always agrees with what
// was carved.
//
// Floating point: double precision throughout; the ball test and the
// normalisation are evaluated as written in docs/worldgen.md.
//
// Threads: the grid cache has a reader/writer lock; a missing grid is
// computed outside it under the grid's own lock (see RegionCache), and a
// complete grid is only read.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "WorldGen/ChunkCells.h"
#include "WorldGen/HashNode.h"
#include "WorldGen/RegionCache.h"

class WorldGenerator;

class TunnelGenerator {
public:
    static constexpr int regionSize = 256;
    static constexpr int highestCarvedZ = 16;
    static constexpr int maxSegments = 128;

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
    // One flag per cell of a region; cell (x, y, z) is bit i mod 32 of word
    // i / 32, i = x + 256y + 65536z. Only the layers up to z 16 are ever
    // carved or read, so the region at z 0 keeps just its 17 lowest layers
    // and regions above it none; deeper regions keep all 256.
    struct CaveGrid {
        static constexpr size_t wordsPerLayer = size_t(regionSize) * regionSize / 32;

        int layers = 0;
        std::vector<uint32_t> words;

        // Clears the grid to `layers` layers, all flags clear.
        void reset(int layerCount);
        static size_t indexOf(int x, int y, int z) { return size_t(x) + 256 * size_t(y) + 65536 * size_t(z); }
        // Local coordinates 0..255; layers not kept read as clear.
        bool get(int x, int y, int z) const {
            if (z >= layers) return false;
            size_t i = indexOf(x, y, z);
            return (words[i >> 5] >> (i & 31)) & 1;
        }
        void set(int x, int y, int z, bool value);
        // The 16 flags from (x, y, z) towards +x; x a multiple of 16.
        uint32_t row16(int x, int y, int z) const {
            if (z >= layers) return 0;
            size_t i = indexOf(x, y, z);
            return (words[i >> 5] >> (i & 31)) & 0xffff;
        }
        // Sets the flag of every cell whose integer coordinates lie within
        // radius of the centre (grid-local coordinates).
        void carveSphere(const glm::dvec3& centre, double radius);
        size_t bytes() const { return sizeof(*this) + words.capacity() * sizeof(uint32_t); }

    private:
        void setRun(int y, int z, int x0, int x1);
    };
    // How many layers the grid of a region at that origin z keeps.
    static int layersOfRegion(int regionZ);

    TunnelGenerator(WorldGenerator& generator, size_t maxCachedRegions);

    // Appends the tunnels that start in the region containing the cell.
    void computeTunnelsAt(std::vector<Tunnel>& out, glm::ivec3 cell);
    static void decodeSegments(TunnelSegment* out, uint64_t v);
    void computeGridAt(CaveGrid& grid, int regionX, int regionY, int regionZ);
    std::shared_ptr<const CaveGrid> gridAt(int regionX, int regionY, int regionZ);
    // Whether a world cell is carved; false above z 16.
    bool isInsideTunnel(int x, int y, int z);
    void generate(ChunkCells& chunk);

    size_t cacheBytes() const { return grids.bytes(); }
    const RegionCache<CaveGrid>& cache() const { return grids; }

    // Repeated isInsideTunnel tests that keep the last grid at hand.
    class Probe {
    public:
        explicit Probe(TunnelGenerator& tunnels) : tunnels(tunnels) {}
        bool isInsideTunnel(int x, int y, int z);

    private:
        TunnelGenerator& tunnels;
        std::shared_ptr<const CaveGrid> grid;
        uint32_t regionX = 0, regionY = 0, regionZ = 0;
    };

private:
    // The tunnels of one region; with `near`, only those whose balls can
    // reach the lowest `layers` layers of the region with that origin.
    void appendTunnels(std::vector<Tunnel>& out, glm::ivec3 cell, const glm::ivec3* near, int layers);
    void carveTunnel(CaveGrid& grid, const Tunnel& tunnel, glm::ivec3 origin);

    RegionCache<CaveGrid> grids;

public:
    WorldGenerator& generator;
    const HashNode node;
};
