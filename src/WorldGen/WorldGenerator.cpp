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
