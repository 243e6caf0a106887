#pragma once
// A cube of 16 × 16 × 16 cells whose origin (the world cell of local (0, 0, 0))
// lies on multiples of 16. Each cell holds a world block id and a meta byte,
// at cell index x + 16y + 256z. Besides the cells a chunk keeps copies of the
// ids on its six border faces (the face planes), which the meshing of
// neighbouring chunks reads without touching the cells, the machines anchored
// in its cells, and a link back to its tree.
//
// Chunks are made only by the chunk tree and held by shared pointers; the tree
// may free one that has been idle long enough (ChunkTree::evictIdle).
//
// Threads: the loading worker fills the cells while `loading` is set, the tick
// thread edits them afterwards, and meshing workers read them at any time;
// cells, metas and plane entries are therefore relaxed atomics. The machine
// list belongs to the thread that runs the world.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include <glm/vec3.hpp>

#include "Core/Serial.h"
#include "World/ChunkDataPayload.h"
#include "World/RelaxedAtomic.h"

class ChunkRenderer;
class ChunkTree;
class Machine;
class World;

class Chunk : public std::enable_shared_from_this<Chunk> {
public:
    using CellId = RelaxedAtomic<int32_t>;
    using CellMeta = RelaxedAtomic<uint8_t>;
    using Callback = std::function<void(Chunk&)>;

    static constexpr int size = 16;
    static constexpr int numCells = size * size * size;
    static constexpr int numSurfaceEntries = 6 * size * size;
    // Exactly the content of a chunk's "grid.dat": the ids as little-endian
    // int32 in cell order, then the metas.
    static constexpr size_t gridBytesSize = numCells * 4 + numCells;

    static constexpr int cellIndex(int x, int y, int z) { return x + size * y + size * size * z; }
    // Face planes: 0 x = 0, 1 x = 15, 2 y = 0, 3 y = 15, 4 z = 0, 5 z = 15;
    // (a, b) are the plane's other two axes in x, y, z order.
    static constexpr int surfaceIndex(int face, int a, int b) { return 256 * face + 16 * a + b; }

    // A chunk of all-zero cells and planes, not loading, mesh-dirty.
    Chunk(std::weak_ptr<ChunkTree> tree, int x, int y, int z);
    // Same cells, origin, tree, callbacks, loading flag and (shared) machines;
    // planes zero, no renderer, mesh-dirty.
    Chunk(const Chunk& other);
    // Copies the cells only.
    Chunk& operator=(const Chunk& other);
    ~Chunk();

    // Local coordinates 0..15; no range checks.
    CellId& at(int x, int y, int z) { return ids[cellIndex(x, y, z)]; }
    const CellId& at(int x, int y, int z) const { return ids[cellIndex(x, y, z)]; }
    CellMeta& meta(int x, int y, int z) { return metas[cellIndex(x, y, z)]; }
    const CellMeta& meta(int x, int y, int z) const { return metas[cellIndex(x, y, z)]; }
    std::atomic<int32_t>& onSurface(int face, int a, int b) { return surface[surfaceIndex(face, a, b)]; }
    const std::atomic<int32_t>& onSurface(int face, int a, int b) const { return surface[surfaceIndex(face, a, b)]; }

    // Copies all cells into plain arrays of numCells entries (for meshing).
    void copyCells(int32_t* idsOut, uint8_t* metasOut) const;

    Protocol::ChunkDataPayload toPayload() const;
    // Copies the payload's cells; the origin stays this chunk's.
    void fromPayload(const Protocol::ChunkDataPayload& payload);
    // Replaces the vector's content by the grid bytes.
    void toGridBytes(Bytes& out) const;
    // Takes the cells from exactly gridBytesSize bytes; any other length is
    // ignored. The face planes follow at markLoadingComplete.
    void assignGridBytes(const Bytes& bytes);

    // Ends loading once the cells hold their final content: fills the face
    // planes, clears `loading`, marks this chunk and its six neighbours for
    // meshing, then runs the callbacks kept by whenLoaded.
    void markLoadingComplete(World& world);
    // Runs `loaded` now if the chunk is loaded, else once loading ends. Safe
    // against a concurrent markLoadingComplete: it runs exactly once. When
    // the chunk's load has stalled or stalls later (stallLoading), `onStall`
    // runs in its place and `loaded` never does; without `onStall` the
    // callback keeps waiting.
    void whenLoaded(Callback loaded, Callback onStall = {});
    // A load that could not read the chunk's files: the chunk stays loading,
    // but no load runs until retryLoading. It leaves its tree's loads in
    // flight, the `onStall` callbacks run and, once no callback waits, it
    // may be freed while idle (it holds nothing read). The world's thread.
    void stallLoading();
    // A new load of a stalled chunk starts: it counts among its tree's loads
    // in flight again. The world's thread.
    void retryLoading();
    // Stalled and not retried yet.
    bool isStalled() const { return stalled.load(std::memory_order_acquire); }
    // Loading, but nothing would be lost if it went: stalled, and no
    // callback waits for it.
    bool mayGoWhileLoading() const;

    // Marks the chunk wanted in its tree (until the next cache pass).
    void retain();
    // Marks the chunk's cells changed and the chunk for the next flush, also
    // when it is idle: an edit of an idle chunk must still reach the disk.
    void markNeedsSaving();
    // Marks the chunk for the next flush without touching its cells: its
    // machines may have changed.
    void markMachinesNeedSaving();
    // Tells the tree that the chunk has machines for the machine pass to
    // tick (every machine added to `machines` must).
    void markHasMachines();
    // One machine tick; removed machines are dropped without being updated.
    void updateMachines();
    // The machine anchored at a cell index that is still in the world, or
    // null: network walks ask this for every endpoint of every walk.
    const std::shared_ptr<Machine>* findMachine(int cell);
    // Tells the chunk that its machine list changed (every change of
    // `machines` must).
    void machinesChanged() { machineIndexValid = false; }
    // Frees the meshes when the renderer allows; true when nothing is left.
    bool purgeMeshes();
    // Whether there may be meshes to free: a chunk never drawn (any chunk of
    // a server) has none. The thread that purges.
    bool mayHaveMeshes() const { return renderer != nullptr; }
    // Starts meshing when the chunk is mesh-dirty, making its renderer on
    // first use; puts the flag back when the renderer is busy. True when a
    // meshing run started. Main thread (the world drawing).
    bool render(World& world, float priority);

    bool isLoading() const { return loading.load(std::memory_order_acquire); }

    std::array<CellId, numCells> ids;
    std::array<CellMeta, numCells> metas;
    std::array<std::atomic<int32_t>, numSurfaceEntries> surface;
    std::shared_ptr<ChunkRenderer> renderer;  // made by the client on first render
    std::weak_ptr<ChunkTree> tree;
    // What whenLoaded keeps until loading ends (guarded by loadingMutex).
    struct PendingCallback {
        Callback loaded;
        Callback onStall;
    };
    std::vector<PendingCallback> pendingCallbacks;
    glm::ivec3 origin;
    std::atomic<bool> meshDirty{true};
    std::atomic<bool> loading{false};
    // Counted among its tree's loads in flight until loading ends or stalls.
    std::atomic<bool> countedLoad{false};
    // Set by stallLoading, cleared by retryLoading (under loadingMutex).
    std::atomic<bool> stalled{false};
    std::shared_ptr<Chunk> nextLit;  // the client's per-frame light stack
    std::list<std::shared_ptr<Machine>> machines;
    // The cells changed since the flush last staged them. Set by whoever
    // edits the chunk, cleared by the tick's flush.
    std::atomic<bool> cellsNeedSaving{false};
    // Out of the world for good (the chunk is being freed): whatever still
    // holds one of its machines can no longer change it.
    void retireMachines();

    // The tree's line of idle chunks (guarded by the tree's idle mutex).
    Chunk* idlePrev = nullptr;
    Chunk* idleNext = nullptr;
    bool listedIdle = false;

private:
    // Serialises the loading test of whenLoaded with the end of loading.
    mutable std::mutex loadingMutex;
    // The machines still in the world by cell index, rebuilt on the first
    // lookup after the list changed (a machine removed since reads as
    // absent). Empty in chunks whose machines were never looked up. Tick
    // thread only, like the list.
    std::vector<const std::shared_ptr<Machine>*> machineIndex;
    bool machineIndexValid = false;
};
