#pragma once
// One levelling pass over a body of fluid: the constructor gathers the
// connected cells of the start cell's fluid block plus the air cells it may
// flow into (sideways, and down from fluid cells; never air above the body),
// and update() rewrites the body so that its total amount fills it from the
// bottom up. A cell holds meta + 1 units of 256.
//
// Runs on the thread that ticks the world. Cells are written directly into
// their chunks without notifying neighbours (one pass never starts another),
// but like any edit: the chunk is re-meshed and saved, border planes and
// neighbouring meshes follow, and the world hears of every changed cell.
#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include <glm/vec3.hpp>

class Chunk;
class World;

class FluidPhysics {
public:
    struct ChunkInfo {
        std::shared_ptr<Chunk> chunk;
        std::array<uint8_t, 4096> taken{};  // cells taken into the body, by cell index
    };

    FluidPhysics(World& world, int x, int y, int z);

    // True when a chunk the body reaches was absent or still loading: the
    // gathering is incomplete and update() must not run.
    bool isLoadingInProgress() const { return loadingInProgress; }
    void update();

    // The touched chunk with that origin, asking the world (and starting
    // the load of an absent chunk) the first time; null while it loads.
    ChunkInfo* getChunkInfo(int x, int y, int z);

    // The body as gathered, per layer in the order cells were taken in.
    const std::unordered_map<int32_t, std::vector<glm::ivec3>>& getLayers() const { return layers; }
    int32_t getTotal() const { return total; }
    int32_t getCount() const { return count; }

private:
    // Gathers from the start cell, taking cells in the order of a depth-first
    // walk (x − 1, x + 1, y − 1, y + 1, then z − 1 and z + 1 from fluid
    // cells), with an explicit stack instead of recursion.
    void gather();
    // One step of the walk; appends the steps it leads to (last first) to
    // `pending`.
    void walk(int x, int y, int z, int side, std::vector<std::array<int32_t, 4>>& pending);
    void writeCell(const glm::ivec3& cell, int32_t id, uint8_t meta);

    World& world;
    int32_t fluidId = 0;
    bool loadingInProgress = false;
    glm::ivec3 start;
    int32_t total = 0;
    int32_t minZ, maxZ;
    int32_t count = 0;
    std::list<ChunkInfo> chunks;  // newest first
    std::unordered_map<int32_t, std::vector<glm::ivec3>> layers;
};
