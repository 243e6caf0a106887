#pragma once
// Fills newly created chunks of a local world from the world seed alone:
// terrain, the deep layers with ores, tunnels, surface decorations and the
// mantle, in that order, each step seeing what the earlier ones wrote.
// Generation is a pure function of the seed and the chunk's position: every
// random choice is a hash of a fixed key and coordinates, so the cells are
// the same whichever chunks were generated before, in whichever order and on
// whichever threads.
//
// Threads: generate is called by many worker threads at once, each for a
// different chunk. The shared caches (biome samples, height regions with the
// noise angles, cave grids) are bounded and guarded by reader/writer locks;
// everything else is read-only after construction. A thread that waits for
// a grid another thread computes helps with the grid computations under way.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "World/GeneratorNode.h"
#include "WorldGen/BiomeAllocator.h"
#include "WorldGen/ChunkCells.h"
#include "WorldGen/DecorationGenerator.h"
#include "WorldGen/GridMemory.h"
#include "WorldGen/HashNode.h"
#include "WorldGen/MantleGenerator.h"
#include "WorldGen/TerrainGenerator.h"
#include "WorldGen/TunnelGenerator.h"
#include "WorldGen/UndergroundGenerator.h"

// How many grids the height and cave caches keep: a height region of 256 ×
// 256 columns is 256 KiB, a cave slab of 256 × 256 × 32 cells 256 KiB. See
// docs/worldgen.md.
struct WorldGenCacheLimits {
    size_t terrainRegions = 96;
    size_t caveSlabs = 160;
};

class Chunk;
class LocalWorld;

class WorldGenerator {
public:
    // Turns a block name into the world's block id; the world's block table
    // is complete before its generator is made and never changes after, and
    // the function must be safe to call from several threads.
    using BlockResolver = std::function<int(const std::string&)>;

    using CacheLimits = WorldGenCacheLimits;

    // Every block name the generators place.
    static const char* const generatedBlockNames[];

    // The generator of a local world: its root node is the world's generator
    // node, and block names resolve through the world's block table (which
    // the world has completed before it makes its generator).
    explicit WorldGenerator(LocalWorld& world, CacheLimits limits = {});
    // A generator without a world, for tools and tests.
    WorldGenerator(GeneratorNode rootNode, BlockResolver resolver, CacheLimits limits = {});
    WorldGenerator(const WorldGenerator&) = delete;
    WorldGenerator& operator=(const WorldGenerator&) = delete;

    // Fills the cells of one chunk (they start out as the chunk's current
    // cells, all empty for a new chunk). Writes nothing else.
    void generate(ChunkCells& chunk);
    // The same for a chunk that is still loading; does not complete it.
    void generateChunk(Chunk& chunk);

    // The world, or null for a generator made without one.
    LocalWorld* getWorld() const { return world; }
    HashNode getRootNode() const { return rootNode; }
    // The world's id of a block name.
    int blockId(const std::string& name) const;
    // Memory held by all caches.
    size_t cacheBytes() const;
    // The steps of the grid computations under way, shared by the caches:
    // a thread waiting for one grid helps with any of them.
    SharedSteps& sharedSteps() { return gridSteps; }
    // Where the height and cave grids take their memory.
    const std::shared_ptr<GridMemory>& gridMemory() const { return grids; }

private:
    WorldGenerator(LocalWorld* world, GeneratorNode rootNode, BlockResolver resolver, CacheLimits limits);
    // Enters the grids that the surface chunks around this one will read.
    void enterGridsAhead(const ChunkCells& chunk);

    LocalWorld* const world;
    const HashNode rootNode;
    const BlockResolver resolver;
    std::unordered_map<std::string, int> resolvedNames;  // filled once, then read-only
    SharedSteps gridSteps;
    const std::shared_ptr<GridMemory> grids = std::make_shared<GridMemory>();

public:
    // The steps, built in this order and destroyed in the reverse.
    BiomeAllocator biomes;
    TerrainGenerator terrain;
    UndergroundGenerator underground;
    TunnelGenerator tunnels;
    DecorationGenerator decorations;
    MantleGenerator mantle;
};
