#pragma once
// The bottom of the world: three solid layers of ringwoodite at z −128..−126
// (closing any tunnel that crosses them) and, in every chunk below, one lapis
// crystal on a cave wall, resting on a solid neighbour. Runs last.
//
// No mutable state: safe to call from many threads at once.
#include <cstdint>

#include "WorldGen/ChunkCells.h"
#include "WorldGen/HashNode.h"

class WorldGenerator;

class MantleGenerator {
public:
    static constexpr int32_t layersOriginZ = -128;

    explicit MantleGenerator(WorldGenerator& generator);
    void generate(ChunkCells& chunk);

    WorldGenerator& generator;
    const HashNode node;

private:
    int32_t ringwooditeId, lapisId;
};
