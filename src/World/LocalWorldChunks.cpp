// Loading chunks of the local world on the worker pool.
#include <algorithm>

#include "Block/Block.h"
#include "Block/IMachineBlock.h"
#include "Core/Format.h"
#include "Core/Log.h"
#include "World/Chunk.h"
#include "World/ChunkTree.h"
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
    runAsync([this, chunk] { loadChunk(chunk); }, priority, PriorityClass::Secondary);
}

void LocalWorld::loadChunk(const std::shared_ptr<Chunk>& chunk) {
    if (closing.load()) return;
    // A file that cannot be read now is neither damage nor "never saved":
    // generating in its place would have the next save write fresh terrain
    // over the builds it holds. The chunk stays loading instead, as players
    // see any chunk still loading, and is tried again.
    auto failed = [this, chunk] {
        generatorQueue.add([this, chunk](WorldGenerator&) { noteFailedLoad(chunk); });
    };
    const glm::ivec3 origin = chunk->origin;
    Bytes grid;
    switch (readChunkFile(chunkDirectory(origin.x, origin.y, origin.z) + "/grid.dat", grid, Chunk::gridBytesSize,
                          "the chunk is generated anew")) {
        case FileRead::Loaded: chunk->assignGridBytes(grid); break;
        case FileRead::Missing:
        case FileRead::Damaged: worldGenerator->generateChunk(*chunk); break;
        case FileRead::Unreadable: return failed();
    }
    std::vector<glm::ivec3> machineCells = findMachineCells(*this, *chunk);
    // Read here, not when the machines are made: a machine file that cannot
    // be read keeps the whole chunk loading.
    std::vector<LoadedMachineState> states(machineCells.size());
    for (size_t i = 0; i < machineCells.size(); ++i) {
        const glm::ivec3& cell = machineCells[i];
        const IMachineBlock& block = *machineBlockById(chunk->at(cell.x & 15, cell.y & 15, cell.z & 15));
        if (readMachineState(origin.x, origin.y, origin.z, cell.x, cell.y, cell.z, block, states[i]) ==
            FileRead::Unreadable) {
            return failed();
        }
    }
    if (closing.load()) return;
    if (machineCells.empty()) {
        chunk->markLoadingComplete(*this);
        return;
    }
    generatorQueue.add([this, chunk, machineCells, states = std::move(states)](WorldGenerator&) {
        chunk->markLoadingComplete(*this);
        for (size_t i = 0; i < machineCells.size(); ++i) {
            makeMachine(machineCells[i].x, machineCells[i].y, machineCells[i].z, &states[i]);
        }
    });
}

void LocalWorld::noteFailedLoad(const std::shared_ptr<Chunk>& chunk) {
    chunk->stallLoading();
    const auto now = std::chrono::steady_clock::now();
    failedLoads[chunk->origin] = {now, now + loadRetryDelay};
}

size_t LocalWorld::retryRoom() const {
    const size_t limit = chunkTree->maxLoadsInFlight / 2, running = chunkTree->loadsInFlight();
    return running < limit ? limit - running : 0;
}

bool LocalWorld::retryLoad(const std::shared_ptr<Chunk>& chunk) {
    if (retryRoom() == 0) return false;
    failedLoads.erase(chunk->origin);
    chunk->retryLoading();
    beginChunkLoad(chunk);
    return true;
}

void LocalWorld::retryFailedLoads() {
    if (failedLoads.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    // What does not fit is tried at a later tick.
    const size_t room = retryRoom();
    std::vector<std::shared_ptr<Chunk>> due;
    for (auto entry = failedLoads.begin(); entry != failedLoads.end() && due.size() < room;) {
        if (now < entry->second.due) {
            ++entry;
            continue;
        }
        const glm::ivec3 origin = entry->first;
        std::shared_ptr<Chunk> chunk = chunkTree->get(*this, unsigned(origin.x), unsigned(origin.y),
                                                      unsigned(origin.z), false, true);
        // Freed while it waited, or tried again on request meanwhile.
        if (!chunk || !chunk->isStalled()) {
            entry = failedLoads.erase(entry);
            continue;
        }
        // A chunk nobody uses any more waits until it is asked for again, or
        // a hold takes it back (looked at again after the delay).
        if (chunkTree->find(unsigned(origin.x), unsigned(origin.y), unsigned(origin.z)) != chunk.get()) {
            entry->second.due = now + loadRetryDelay;
        } else {
            due.push_back(std::move(chunk));
        }
        ++entry;
    }
    for (const std::shared_ptr<Chunk>& chunk : due) retryLoad(chunk);
}

void LocalWorld::onLoadingChunkAsked(const std::shared_ptr<Chunk>& chunk) {
    if (!chunk->isStalled()) return;
    auto found = failedLoads.find(chunk->origin);
    if (found != failedLoads.end() && std::chrono::steady_clock::now() - found->second.failedAt < loadRetryGap) {
        return;
    }
    retryLoad(chunk);
}

bool LocalWorld::firstReadFailure(const std::string& name, const std::string& kind) {
    std::lock_guard hold(readFailuresMutex);
    std::vector<std::string>& kinds = readFailures[name];
    if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) return false;
    kinds.push_back(kind);
    return true;
}

void LocalWorld::readRecovered(const std::string& name) {
    {
        std::lock_guard hold(readFailuresMutex);
        if (readFailures.empty() || readFailures.erase(name) == 0) return;
    }
    Log::info(formatString("The file '$+/$+' is read again", dataManager.getDirectory(), name));
}

LocalWorld::FileRead LocalWorld::readChunkFile(const std::string& name, Bytes& out, size_t requiredSize,
                                               const char* instead, const std::function<bool(const Bytes&)>& decodes) {
    // Staged contents were made by this program and fit; a staged deletion
    // reads as missing.
    if (planner.readStaged(name, out)) return out.empty() ? FileRead::Missing : FileRead::Loaded;
    const std::string path = formatString("$+/$+", dataManager.getDirectory(), name);
    const WorldDataManager::ReadResult read = dataManager.readFile(name, out);
    switch (read.outcome) {
        case WorldDataManager::ReadOutcome::Missing: return FileRead::Missing;
        case WorldDataManager::ReadOutcome::Unreadable:
            out.clear();
            if (firstReadFailure(name, read.reason)) {
                Log::error(formatString("The file '$+' cannot be read: $+. Its chunk stays unloaded and is tried again",
                                        path, read.reason));
            }
            return FileRead::Unreadable;
        case WorldDataManager::ReadOutcome::Loaded:
            if ((requiredSize == 0 || out.size() == requiredSize) && (!decodes || decodes(out))) {
                readRecovered(name);
                return FileRead::Loaded;
            }
            break;
        case WorldDataManager::ReadOutcome::Damaged: break;
    }
    out.clear();
    // Kept beside, so that what is saved in its place replaces nothing unseen;
    // else nothing is made in its place while the damaged bytes would be lost.
    if (!keepDamagedAside(name, {"file", formatString(" and $+", instead),
                                 ". Its chunk stays unloaded and is tried again"})
             .kept) {
        return FileRead::Unreadable;
    }
    return FileRead::Damaged;
}
