#pragma once
// The abstract base of every world: the local simulation (LocalWorld, in the
// single-player client and the server) and the client's mirror of a server's
// world. It owns the block-name table and the blocks resolved from it, the
// entities, the time of day, a random source and the chunk tree, answers cell
// queries, runs background jobs while counting them, and declares the hooks in
// which the concrete worlds differ.
//
// Threads: cell queries (getBlockAt, getBlockMeta, getSurfaceBlockAt,
// markChunkDirty, isChunkLoaded) may run on worker threads; everything else
// belongs to the thread that runs the world.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/vec3.hpp>

#include "Core/WorkerPool.h"
#include "World/GeneratorNode.h"

class Block;
class Chunk;
class ChunkTree;
class Entity;
class GraphicsContext;
class Player;
class WorldRenderer;
struct Frustum;

class World {
public:
    // The result of castRay: the last cell examined, the point where the ray
    // entered it, the side it entered through (or the block's own answer) and
    // whether a block was hit.
    struct RayCastResult {
        int32_t x = 0, y = 0, z = 0;
        double entryX = 0, entryY = 0, entryZ = 0;
        int32_t side = 0;
        bool hit = false;
    };

    World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // A cell changed (id and meta as now stored).
    virtual void onBlockGridUpdated(int x, int y, int z, int id, uint8_t meta);
    virtual ~World();
    virtual void close() = 0;
    virtual void update() = 0;
    virtual void sendMessageToEntity(uint64_t id, const uint8_t* data, uint64_t length) = 0;
    virtual bool isLocal() = 0;
    // Starts filling a chunk the tree has just made and set loading.
    virtual void beginChunkLoad(std::shared_ptr<Chunk> chunk) = 0;
    // getChunk with `create` found the chunk still loading (a local world
    // tries a load that could not read its files again).
    virtual void onLoadingChunkAsked(const std::shared_ptr<Chunk>&) {}
    // Keeps the chunks around the player loaded: those within the view
    // distance of the player's chunk, or of a neighbour the player has
    // stepped less than boxSlack cells out of.
    static constexpr double boxSlack = 4.0;
    virtual void onPlayerUpdateBegins(Player& player);
    virtual void onPlayerUpdateOver(Player& player) = 0;
    virtual void sendCreateEntityMessageToClients(std::shared_ptr<Entity> entity) = 0;
    virtual void sendDeleteEntityMessageToClients(uint64_t id) = 0;
    virtual void drawPlayerModel(GraphicsContext& context, WorldRenderer& display, Player& player);
    virtual void drawBlockSelector(GraphicsContext& context, WorldRenderer& display, Player& player);
    virtual void onPlayerMessage(Player& player, const uint8_t* data, uint64_t length) = 0;
    // By default: "Unknown command".
    virtual void onCommand(Player& player, const std::vector<std::string>& words);

    // Resolves every name of the block-name table to its block; called once
    // after the concrete world has filled the table.
    void init();

    // The chunk holding cell x, y, z (callers normally pass its origin).
    std::shared_ptr<Chunk> getChunk(int x, int y, int z, bool create, bool peek);
    // Never null: ids outside the table give the air block.
    Block* getBlockById(int id) const {
        size_t last = blockLookup.size() - 1;
        size_t index = uint32_t(id) < last ? size_t(uint32_t(id)) : last;
        return blockLookup.empty() ? fallbackBlock() : blockLookup[index];
    }
    const std::vector<std::string>& getBlockTable() const { return blockTable; }
    // Index of the name in the table; the table's size when it is missing.
    int getBlockId(const std::string& name) const;
    // Block of a cell; cells of absent or idle chunks read as id 0.
    Block* getBlockAt(int x, int y, int z) const;
    uint8_t getBlockMeta(int x, int y, int z) const;
    // Id of a cell (0 for an absent or idle chunk).
    int getBlockIdAt(int x, int y, int z) const;
    // Block of a cell on its chunk's border, read from the face planes.
    Block* getSurfaceBlockAt(int x, int y, int z) const;
    // Walks the cells along a ray and asks each entered cell's block whether
    // the ray hits it, up to maxDistance. A non-finite origin or direction, or
    // a zero direction, hits nothing.
    RayCastResult castRay(double ox, double oy, double oz, double dx, double dy, double dz, double maxDistance);
    void markChunkDirty(int x, int y, int z) const;
    // The air block for a world that was not initialised.
    static Block* fallbackBlock();
    bool isChunkLoaded(int x, int y, int z) const;
    int32_t getNumLoadedChunks() const { return loadedChunks.load(); }
    void incLoadedChunks() { loadedChunks.fetch_add(1); }
    std::shared_ptr<ChunkTree> getChunkTree() const { return chunkTree; }
    void retainChunks(int x, int y, int z, int r);
    // The cache pass, the mesh purge, and the freeing of idle chunks beyond
    // idleChunkLimit.
    void cacheChunks();
    // Whether an idle chunk may be freed now: it comes back through the
    // tree's loadChunk as it was. Never, unless a world says so.
    virtual bool mayFreeChunk(Chunk& chunk);
    // The idle chunks kept: maxCachedChunksK thousand, or the number in the
    // environment variable KETTLEBRIM_IDLE_CHUNKS (tests and benchmarks
    // keep few).
    static size_t configuredIdleChunkLimit();
    // Idle chunks looked at for freeing in one tick.
    static constexpr size_t evictionsPerTick = 256;
    // The world drawing's walk over the chunk tree (ChunkTree::draw).
    void drawChunks(const Frustum& frustum, const std::function<void(const std::shared_ptr<Chunk>&)>& drawChunk);
    void updateMachines();
    void flushChunks(const std::function<void(std::shared_ptr<Chunk>)>& fn);
    // Runs the job on the worker pool; the world counts as busy until it ends.
    void runAsync(std::function<void()> job, float priority, PriorityClass priorityClass);
    bool isBusy() const { return busyCount.load() != 0; }
    uint64_t generateRandom();
    // True with probability p percent.
    bool probably(int p);
    int32_t getTimeOfDay() const { return timeOfDay; }
    void setTimeOfDay(int32_t time) { timeOfDay = time; }
    float getSolarAngle() const;
    glm::vec3 getSkyColor() const;
    float getPlayerLightIntensity(Player& player) const;
    std::string getFatalError() const { return fatalError; }
    void deliverEntityMessage(uint64_t id, const uint8_t* data, uint64_t length);
    void forEachEntity(const std::function<void(std::shared_ptr<Entity>)>& fn);

    std::vector<Block*> blocks;
    GeneratorNode random;
    std::shared_ptr<ChunkTree> chunkTree;
    std::atomic<int32_t> busyCount{0};
    std::atomic<int32_t> loadedChunks{0};
    std::string fatalError;
    std::unordered_map<uint64_t, std::shared_ptr<Entity>> entities;
    int32_t timeOfDay = 3600;
    std::vector<std::string> blockTable;
    std::atomic<bool> closing{false};
    // Idle chunks kept in memory at most (no limit until a world sets one).
    size_t idleChunkLimit = SIZE_MAX;

protected:
    Block* airBlock = nullptr;  // the registry's air block, set by init()

private:
    // `blocks` followed by the air block, which every id outside the table
    // reads as: the lookup then needs no branch on the id (a branch on a cell
    // just read from memory stalls the reader until the read completes).
    std::vector<Block*> blockLookup;
};
