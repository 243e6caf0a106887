#pragma once
// Maps every 16×16 column cell of the world to one of six biomes. The square
// around the world origin is always steppe; elsewhere the world is cut along
// its two diagonals into cells of 512 blocks, each given a biome by one
// sample of the allocator's node.
//
// Threads: `at` is called by many generation threads at once. The samples are
// cached under a reader/writer lock: lookups share it, an insertion takes it
// exclusively and looks again first. The biome objects are immutable.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

#include "WorldGen/Biome.h"
#include "WorldGen/HashNode.h"

class WorldGenerator;

class BiomeAllocator {
public:
    // The cache is emptied when it would grow past this many diagonal cells
    // (about 2 MiB); samples are pure, so dropping them only costs hashing.
    static constexpr size_t maxCachedSamples = 1 << 16;

    explicit BiomeAllocator(WorldGenerator& generator);

    // The biome of the 16×16 column cell that contains column (x, y); valid
    // as long as the allocator.
    Biome* at(int x, int y);
    uint64_t sample(uint64_t key);
    std::optional<uint64_t> sampleShared(uint64_t key);
    uint64_t sampleExclusive(uint64_t key);

    size_t cacheBytes() const;

    WorldGenerator& generator;
    const HashNode node;
    Mountains mountains;
    Desert desert;
    Steppe steppe;
    Hills hills;
    Forest oakForest;
    Forest birchForest;

private:
    mutable std::shared_mutex lock;
    std::unordered_map<uint64_t, uint64_t> samples;
};
