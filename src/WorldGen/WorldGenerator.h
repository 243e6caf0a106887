#pragma once
// Fills the cells of loading chunks from the world seed. This generator makes
// a simple layered ground whose height varies per chunk column: stone below,
// three cells of dirt, then air. The same seed and origin always give the same
// cells, and chunks may be generated on several workers at once.
#include <string>

#include "World/GeneratorNode.h"

class Chunk;
class LocalWorld;

class WorldGenerator {
public:
    explicit WorldGenerator(LocalWorld& world);
    WorldGenerator(const WorldGenerator&) = delete;
    WorldGenerator& operator=(const WorldGenerator&) = delete;
    ~WorldGenerator();

    // Fills a chunk that is still loading; does not complete it.
    void generateChunk(Chunk& chunk);

    // The ground level (first air cell) of the chunk column holding x, y.
    int groundLevelAt(int x, int y) const;

private:
    LocalWorld& world;
    GeneratorNode root;
    GeneratorNode heights;
    int stoneId;
    int dirtId;
};
