// Loading chunks of the local world on the worker pool.
#include "Block/Block.h"
#include "Block/IMachineBlock.h"
#include "Core/Format.h"
#include "Core/Log.h"
#include "World/Chunk.h"
#include "World/LocalWorld.h"
#include "WorldGen/WorldGenerator.h"

namespace {

// The world cells of a loaded chunk whose blocks own machines, in x, then y,
// then z order. Ids outside the block table (a damaged grid) are no machines.
// A table lookup per cell: every chunk loaded passes through here.
std::vector<glm::ivec3> findMachineCells(const LocalWorld& world, const Chunk& chunk) {
    std::vector<glm::ivec3> cells;
    // Most chunks hold none: one pass in memory order tells.
    bool any = false;
    for (const Chunk::CellId& id : chunk.ids) any = any || world.machineBlockById(id) != nullptr;
    if (!any) return cells;
    for (int lx = 0; lx < Chunk::size; ++lx) {
        for (int ly = 0; ly < Chunk::size; ++ly) {
            for (int lz = 0; lz < Chunk::size; ++lz) {
                if (world.machineBlockById(chunk.at(lx, ly, lz)) != nullptr) {
                    cells.push_back(chunk.origin + glm::ivec3(lx, ly, lz));
                }
            }
        }
    }
    return cells;
}

}  // namespace

void LocalWorld::beginChunkLoad(std::shared_ptr<Chunk> chunk) {
    float priority = getChunkGenRelativeDeadline(chunk->origin.x, chunk->origin.y, chunk->origin.z);
    runAsync(
        [this, chunk] {
            if (closing.load()) return;
            std::string directory = chunkDirectory(chunk->origin.x, chunk->origin.y, chunk->origin.z);
            Bytes grid;
            if (readChunkFile(directory + "/grid.dat", grid, Chunk::gridBytesSize, "the chunk is generated anew")) {
                chunk->assignGridBytes(grid);
            } else {
                worldGenerator->generateChunk(*chunk);
            }
            std::vector<glm::ivec3> machineCells = findMachineCells(*this, *chunk);
            if (closing.load()) return;
            if (machineCells.empty()) {
                chunk->markLoadingComplete(*this);
                return;
            }
            generatorQueue.add([this, chunk, machineCells](WorldGenerator&) {
                chunk->markLoadingComplete(*this);
                for (const glm::ivec3& cell : machineCells) getMachine(cell.x, cell.y, cell.z);
            });
        },
        priority, PriorityClass::Secondary);
}

bool LocalWorld::readChunkFile(const std::string& name, Bytes& out, size_t requiredSize, const char* instead) {
    // Staged contents were made by this program and fit; a staged deletion
    // reads as missing.
    if (planner.readStaged(name, out)) return !out.empty();
    if (dataManager.read(name, out) && (requiredSize == 0 || out.size() == requiredSize)) return true;
    out.clear();
    if (!dataManager.exists(name)) return false;
    // Kept beside, so that what is saved in its place replaces nothing unseen.
    const std::string path = formatString("$+/$+", dataManager.getDirectory(), name);
    const std::string aside = dataManager.setAside(name);
    if (aside.empty()) {
        Log::error(formatString("The file '$+' is damaged and could not be moved aside; $+", path, instead));
    } else {
        Log::error(formatString("The file '$+' is damaged; it is kept as '$+/$+' and $+", path,
                                dataManager.getDirectory(), aside, instead));
    }
    return false;
}
