#include "WorldGen/WorldGenerator.h"

#include "World/Chunk.h"
#include "World/LocalWorld.h"

WorldGenerator::WorldGenerator(LocalWorld& world)
    : world(world),
      root(world.getWorldGeneratorNode()),
      heights(root(0)),
      stoneId(world.getBlockId("main:stone")),
      dirtId(world.getBlockId("main:dirt")) {}

WorldGenerator::~WorldGenerator() = default;

int WorldGenerator::groundLevelAt(int x, int y) const {
    uint64_t column = uint64_t(uint32_t(x >> 4)) << 32 | uint32_t(y >> 4);
    return int(heights[column] % 9) - 4;
}

void WorldGenerator::generateChunk(Chunk& chunk) {
    const int ground = groundLevelAt(chunk.origin.x, chunk.origin.y);
    for (int lz = 0; lz < Chunk::size; ++lz) {
        int z = chunk.origin.z + lz;
        int id = z >= ground ? 0 : z >= ground - 3 ? dirtId : stoneId;
        for (int ly = 0; ly < Chunk::size; ++ly) {
            for (int lx = 0; lx < Chunk::size; ++lx) chunk.at(lx, ly, lz) = id;
        }
    }
}
