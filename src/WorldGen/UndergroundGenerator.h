#pragma once
// The deep world: chunks below the terrain's reach become stone, or marble in
// about a fifth of the 32-cell cubes between z −128 and −16, and veins of
// eleven ore kinds grow through the stone of each deep chunk. Veins replace
// only "main:stone", so they never cut into ground, lake beds or marble.
//
// No mutable state: safe to call from many threads at once.
#include <cstdint>
#include <list>
#include <string>

#include "WorldGen/ChunkCells.h"
#include "WorldGen/HashNode.h"

class WorldGenerator;

class UndergroundGenerator {
public:
    struct Ore {
        HashNode node;
        int32_t maxZ;  // generated in chunks whose origin z is at most this
        int32_t minVeins, maxVeins, minSize, maxSize;
        std::string blockName;
        int32_t blockId;
    };

    explicit UndergroundGenerator(WorldGenerator& generator);

    void registerOre(unsigned long long seed, int maxZ, int minVeins, int maxVeins, int minSize, int maxSize,
                     std::string blockName);
    void generate(ChunkCells& chunk);
    // Grows one vein of up to `size` cells from random starts.
    void generateVein(HashNode node, ChunkCells& chunk, int blockId, int size);
    // Turns the stone cell (x, y, z) into the ore and grows on towards +x,
    // +y and +z, depth first, in an order drawn from the node.
    void walkVein(HashNode node, ChunkCells& chunk, int x, int y, int z, int blockId, int& remaining);

    WorldGenerator& generator;
    const HashNode node;
    std::list<Ore> ores;

private:
    bool isStone(const ChunkCells& chunk, int x, int y, int z) const {
        return unsigned(x) < 16 && unsigned(y) < 16 && unsigned(z) < 16 && chunk.at(x, y, z) == stoneId;
    }

    int32_t stoneId, marbleId;
};
