#pragma once
// Puts decorations on the surface. Each 16×16 column cell spawns a list of
// decorations from its biome, each on a distinct column. A tree may reach into
// neighbouring chunks, so a chunk replays the spawning of its own column cell
// and of the eight around it and keeps only the cells that fall inside it;
// the result does not depend on which chunk is generated first.
//
// No mutable state: safe to call from many threads at once.
#include <cstdint>

#include "WorldGen/ChunkCells.h"
#include "WorldGen/Decoration.h"
#include "WorldGen/HashNode.h"
#include "WorldGen/TunnelGenerator.h"

class WorldGenerator;

class DecorationGenerator {
public:
    explicit DecorationGenerator(WorldGenerator& generator);

    // Decorations that touch a chunk whose origin z is 0 or higher.
    void generate(ChunkCells& chunk);
    // The same with the tops of the chunk's column cell and the eight around
    // it at hand (ColumnTops::aroundCell).
    void generate(ChunkCells& chunk, const ColumnTops& tops);
    // Enters the cave slabs at z 0 of the regions across an edge that the
    // column cells around a chunk at z 0 or 16 reach into, before its
    // heights are known (see WorldGenerator::generate).
    void prefetchSlabsAcrossEdges(const ChunkCells& chunk);
    // Builds every decoration spawned by the column cell with that origin.
    void generateSpawnedFromChunk(Decoration::Builder& builder, int originX, int originY);

    WorldGenerator& generator;
    const HashNode node;

private:
    // Enters the cave slabs that the inside tests of the cells around the
    // chunk will read and no thread computes yet (see RegionCache::prefetch),
    // so that threads compute them side by side rather than one by one.
    void prefetchProbedSlabs(const ChunkCells& chunk, const ColumnTops& around);
    // Calls visit(x, y) with the origin of each column cell around the chunk
    // that lies in another region than the chunk.
    template <typename Visit>
    static void forEachCellAcrossEdges(const ChunkCells& chunk, const Visit& visit);
    void spawn(Decoration::Builder& builder, TunnelGenerator::Probe& tunnels, const ColumnTops& tops, int originX,
               int originY);
};
