#include "WorldGen/WorldGenerator.h"

#include "World/Chunk.h"
#include "World/LocalWorld.h"

namespace {
std::unordered_map<std::string, int> resolveAll(const WorldGenerator::BlockResolver& resolver) {
    std::unordered_map<std::string, int> names;
    for (const char* const* name = WorldGenerator::generatedBlockNames; *name; ++name) names[*name] = resolver(*name);
    return names;
}
}

const char* const WorldGenerator::generatedBlockNames[] = {
    "main:air", "main:stone", "main:stoneMarble", "main:dirt", "main:grass", "main:sand", "main:stoneBasalt",
    "main:clay", "main:waterBlock", "main:oilBlock", "main:stoneIronOre", "main:copperOre", "main:coalOre",
    "main:leadOre", "main:tinOre", "main:silverOre", "main:uraniumOreX", "main:diamondOreX", "main:nickelOre",
    "main:goldOre", "main:ringwoodite", "main:lapisCrystal", "main:tulip", "main:tallGrass", "main:leaves",
    "main:oysterMushroom", "main:agaricMushroom", "main:oakLog", "main:birchLog", "main:cactusLog", nullptr,
};

WorldGenerator::WorldGenerator(LocalWorld& world, CacheLimits limits)
    : WorldGenerator(&world, world.getWorldGeneratorNode(),
                     [&world](const std::string& name) { return world.getBlockId(name); }, limits) {}

WorldGenerator::WorldGenerator(GeneratorNode rootNode, BlockResolver resolver, CacheLimits limits)
    : WorldGenerator(nullptr, rootNode, std::move(resolver), limits) {}

WorldGenerator::WorldGenerator(LocalWorld* world, GeneratorNode rootNode, BlockResolver resolver, CacheLimits limits)
    : world(world),
      rootNode(rootNode),
      resolver(std::move(resolver)),
      resolvedNames(resolveAll(this->resolver)),
      biomes(*this),
      terrain(*this, limits.terrainRegions),
      underground(*this),
      tunnels(*this, limits.caveSlabs),
      decorations(*this),
      mantle(*this) {}

int WorldGenerator::blockId(const std::string& name) const {
    auto found = resolvedNames.find(name);
    return found != resolvedNames.end() ? found->second : resolver(name);
}

void WorldGenerator::generate(ChunkCells& chunk) {
    if (chunk.originZ < -16) {
        underground.generate(chunk);
        tunnels.generate(chunk);
        mantle.generate(chunk);
        return;
    }
    // Near and above the surface the steps read the heights around the
    // chunk: fetch them once. The chunk's cave slab is entered first if
    // missing, so that it is computed beside the heights, not after them.
    tunnels.prefetchGridAt(chunk.originX, chunk.originY, chunk.originZ);
    // The decorations of a chunk at z 0 or 16 near a region edge nearly
    // always read the slab at z 0 across it: entered now, it is computed
    // beside the heights rather than after them.
    decorations.prefetchSlabsAcrossEdges(chunk);
    const ColumnTops tops = ColumnTops::aroundCell(terrain, chunk.originX, chunk.originY);
    terrain.generate(chunk);
    underground.generate(chunk);
    tunnels.generate(chunk, tops);
    decorations.generate(chunk, tops);
    mantle.generate(chunk);
    enterGridsAhead(chunk);
}

void WorldGenerator::enterGridsAhead(const ChunkCells& chunk) {
    // The chunks near this one are asked for next (a new world's workers
    // make the chunks around its spawn, a walking player's view those ahead
    // of it). When they cross a region edge they all wait for the grids
    // there at once; entered while the chunks before the edge are still
    // being made, those grids are ready in time. The box reaches 64 columns
    // past the chunk: the heights of its regions and, for the band that is
    // carved and decorated (z 0 and 16), their slabs at z 0, which nearby
    // chunks read anyway (below z 0 a slab is read only by chunks inside its
    // region, so none is entered ahead there).
    constexpr uint32_t ahead = 64, span = 16 + 2 * ahead;
    static_assert(span <= uint32_t(TerrainGenerator::regionSize));
    const uint32_t x0 = uint32_t(chunk.originX) - ahead, y0 = uint32_t(chunk.originY) - ahead;
    auto regionOf = [](uint32_t v) { return int(TerrainGenerator::regionOf(v)); };
    for (const uint32_t y : {y0, y0 + span - 1}) {
        for (const uint32_t x : {x0, x0 + span - 1}) {
            terrain.prefetchGridAt(regionOf(x), regionOf(y));
            if (chunk.originZ >= 0 && chunk.originZ <= TunnelGenerator::highestCarvedChunkZ) {
                tunnels.prefetchGridAt(regionOf(x), regionOf(y), 0);
            }
        }
    }
}

void WorldGenerator::generateChunk(Chunk& chunk) {
    ChunkCells cells(chunk.origin.x, chunk.origin.y, chunk.origin.z);
    for (int i = 0; i < ChunkCells::numCells; ++i) {
        cells.ids[size_t(i)] = chunk.ids[size_t(i)];
        cells.metas[size_t(i)] = chunk.metas[size_t(i)];
    }
    generate(cells);
    for (int i = 0; i < ChunkCells::numCells; ++i) {
        chunk.ids[size_t(i)] = cells.ids[size_t(i)];
        chunk.metas[size_t(i)] = cells.metas[size_t(i)];
    }
}

size_t WorldGenerator::cacheBytes() const {
    return biomes.cacheBytes() + terrain.cacheBytes() + tunnels.cacheBytes();
}
