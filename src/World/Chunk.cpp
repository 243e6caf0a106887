/*
 * Holds a chunk's cells and manages its load life cycle. Loading ends either in
 * markLoadingComplete, which publishes the face planes, clears `loading` and runs the queued
 * `loaded` callbacks, or in stallLoading, which runs the queued `onStall` callbacks instead.
 * whenLoaded, both of these and mayGoWhileLoading share pendingCallbacks and the loading and
 * stalled flags under loadingMutex, and every callback runs after the lock is released. Both
 * endings give back the tree's load count at most once through countedLoad. Machines are ticked by
 * updateMachines and looked up through an index that is rebuilt lazily.
 */
#include "World/Chunk.h"

#include <algorithm>

#include "Machine/Machine.h"
#include "World/ChunkRenderer.h"
#include "World/ChunkTree.h"
#include "World/World.h"
#include "World/WorldRange.h"

Chunk::Chunk(std::weak_ptr<ChunkTree> tree, int x, int y, int z) : tree(std::move(tree)), origin(x, y, z) {}

// The enable_shared_from_this base is default-constructed, so the copy has no link to the
// original's owner. The callbacks are read under the other chunk's mutex so that a concurrent
// whenLoaded is not seen half-done.
Chunk::Chunk(const Chunk& other)
    : std::enable_shared_from_this<Chunk>(),
      ids(other.ids),
      metas(other.metas),
      tree(other.tree),
      origin(other.origin),
      loading(other.loading.load()),
      machines(other.machines) {
    std::lock_guard lock(other.loadingMutex);
    pendingCallbacks = other.pendingCallbacks;
}

Chunk& Chunk::operator=(const Chunk& other) {
    // The guard skips copying the 4096 entries onto themselves.
    if (this != &other) {
        ids = other.ids;
        metas = other.metas;
    }
    return *this;
}

Chunk::~Chunk() = default;

void Chunk::copyCells(int32_t* idsOut, uint8_t* metasOut) const {
    for (int i = 0; i < numCells; ++i) idsOut[i] = ids[i].load();
    for (int i = 0; i < numCells; ++i) metasOut[i] = metas[i].load();
}

Protocol::ChunkDataPayload Chunk::toPayload() const {
    Protocol::ChunkDataPayload payload;
    payload.x = origin.x;
    payload.y = origin.y;
    payload.z = origin.z;
    copyCells(payload.ids, payload.metas);
    return payload;
}

void Chunk::fromPayload(const Protocol::ChunkDataPayload& payload) {
    for (int i = 0; i < numCells; ++i) ids[i] = payload.ids[i];
    for (int i = 0; i < numCells; ++i) metas[i] = payload.metas[i];
}

// The bytes are written explicitly in little-endian order, whatever the host's byte order. For
// example, id 0x01020304 becomes 04 03 02 01. The total is 4096 × 4 + 4096 = 20480 bytes.
void Chunk::toGridBytes(Bytes& out) const {
    out.resize(gridBytesSize);
    uint8_t* p = out.data();
    for (int i = 0; i < numCells; ++i) {
        uint32_t id = uint32_t(ids[i].load());
        p[0] = uint8_t(id);
        p[1] = uint8_t(id >> 8);
        p[2] = uint8_t(id >> 16);
        p[3] = uint8_t(id >> 24);
        p += 4;
    }
    for (int i = 0; i < numCells; ++i) *p++ = metas[i].load();
}

void Chunk::assignGridBytes(const Bytes& bytes) {
    // A wrong length leaves every cell as it was, so nothing is read partly.
    if (bytes.size() != gridBytesSize) return;
    const uint8_t* p = bytes.data();
    for (int i = 0; i < numCells; ++i) {
        // The unsigned value is converted back to int32, so negative ids survive the round trip.
        ids[i] = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        p += 4;
    }
    for (int i = 0; i < numCells; ++i) metas[i] = *p++;
}

void Chunk::markLoadingComplete(World& world) {
    // Each plane copies one border layer of cells. For example, onSurface(3, 2, 5) receives at(2,
    // 15, 5), and onSurface(0, a, b) receives at(0, a, b), with a = y and b = z.
    for (int a = 0; a < size; ++a) {
        for (int b = 0; b < size; ++b) {
            onSurface(0, a, b).exchange(at(0, a, b));
            onSurface(1, a, b).exchange(at(15, a, b));
            onSurface(2, a, b).exchange(at(a, 0, b));
            onSurface(3, a, b).exchange(at(a, 15, b));
            onSurface(4, a, b).exchange(at(a, b, 0));
            onSurface(5, a, b).exchange(at(a, b, 15));
        }
    }
    std::vector<PendingCallback> callbacks;
    {
        // Clearing `loading` and taking the queue under one lock pairs with whenLoaded. A caller
        // either queues before the swap or sees the chunk loaded and runs its own callback, so no
        // callback is lost or run twice.
        std::lock_guard lock(loadingMutex);
        loading.exchange(false);
        callbacks.swap(pendingCallbacks);
    }
    // The exchange gives loadEnded exactly one call per counted load, even if stallLoading already
    // released the count.
    if (countedLoad.exchange(false)) {
        if (std::shared_ptr<ChunkTree> owner = tree.lock()) owner->loadEnded();
    }
    meshDirty.exchange(true);
    // Neighbours re-mesh their borders against the new faces; a chunk at the
    // world's edge has none beyond it.
    static constexpr int steps[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    for (const auto& [dx, dy, dz] : steps) {
        // The sums are done in 64 bits, so a step of 16 past int's limits cannot overflow before
        // worldRange::contains rejects it.
        const int64_t x = int64_t(origin.x) + size * dx, y = int64_t(origin.y) + size * dy,
                      z = int64_t(origin.z) + size * dz;
        if (worldRange::contains(x, y, z)) world.markChunkDirty(int(x), int(y), int(z));
    }
    for (PendingCallback& callback : callbacks) callback.loaded(*this);
}

void Chunk::whenLoaded(Callback loaded, Callback onStall) {
    bool isLoaded;
    {
        std::lock_guard lock(loadingMutex);
        isLoaded = !loading.load();
        // Three cases follow. A loaded chunk runs `loaded`. A stalled chunk with an `onStall`
        // given runs `onStall` at once. Any other chunk queues both callbacks.
        if (!isLoaded && !(stalled.load() && onStall)) {
            pendingCallbacks.push_back({std::move(loaded), std::move(onStall)});
            return;
        }
    }
    if (isLoaded) {
        // The callback runs outside the lock, so it may call whenLoaded again without deadlocking
        // the mutex.
        loaded(*this);
    } else {
        onStall(*this);
    }
}

void Chunk::stallLoading() {
    std::vector<Callback> told;
    {
        std::lock_guard lock(loadingMutex);
        // A chunk whose loading has already ended is never marked stalled.
        if (!loading.load()) return;
        stalled.store(true, std::memory_order_release);
        // Callbacks without `onStall` keep waiting.
        auto waiting = std::stable_partition(pendingCallbacks.begin(), pendingCallbacks.end(),
                                             [](const PendingCallback& callback) { return !callback.onStall; });
        for (auto callback = waiting; callback != pendingCallbacks.end(); ++callback) {
            told.push_back(std::move(callback->onStall));
        }
        pendingCallbacks.erase(waiting, pendingCallbacks.end());
    }
    if (countedLoad.exchange(false)) {
        if (std::shared_ptr<ChunkTree> owner = tree.lock()) owner->loadEnded();
    }
    for (Callback& callback : told) callback(*this);
}

void Chunk::retryLoading() {
    {
        std::lock_guard lock(loadingMutex);
        // The flag is cleared under the lock, so a whenLoaded racing with the retry queues its
        // callbacks instead of taking the stall path.
        stalled.store(false, std::memory_order_release);
    }
    if (std::shared_ptr<ChunkTree> owner = tree.lock()) owner->countLoad(*this);
}

bool Chunk::mayGoWhileLoading() const {
    std::lock_guard lock(loadingMutex);
    // Taking the lock means a callback queued by a concurrent whenLoaded is counted before the
    // chunk is judged free to go.
    return stalled.load() && pendingCallbacks.empty();
}

void Chunk::retain() {
    if (std::shared_ptr<ChunkTree> owner = tree.lock()) {
        owner->trySetFlag(unsigned(origin.x), unsigned(origin.y), unsigned(origin.z), ChunkTree::Flag::Retained);
    }
}

void Chunk::markNeedsSaving() {
    // Both flags are needed: the cells are staged, and the tree lists the chunk for the flush.
    cellsNeedSaving = true;
    markMachinesNeedSaving();
}

void Chunk::markHasMachines() {
    if (std::shared_ptr<ChunkTree> owner = tree.lock()) {
        owner->markHasMachines(unsigned(origin.x), unsigned(origin.y), unsigned(origin.z));
    }
}

void Chunk::markMachinesNeedSaving() {
    if (std::shared_ptr<ChunkTree> owner = tree.lock()) {
        owner->markNeedsFlush(unsigned(origin.x), unsigned(origin.y), unsigned(origin.z));
    }
}

void Chunk::updateMachines() {
    // A loading chunk's machines are not ticked.
    if (loading.load()) return;
    // A non-empty list marks the chunk for the flush on every tick, since any update may change a
    // machine's state.
    if (!machines.empty()) markMachinesNeedSaving();
    for (auto it = machines.begin(); it != machines.end();) {
        // Hold the machine: its update may drop the world's last other reference.
        std::shared_ptr<Machine> machine = *it;
        // An already removed machine is skipped. A machine removed during its own update is still
        // erased in this same pass.
        if (!machine->removed) machine->update();
        if (machine->removed) {
            it = machines.erase(it);
            machinesChanged();
        } else {
            ++it;
        }
    }
}

void Chunk::retireMachines() {
    // The removed flags are set before the list is cleared, so anything still holding a machine
    // sees it as gone.
    for (const std::shared_ptr<Machine>& machine : machines) machine->removed = true;
    machines.clear();
    machinesChanged();
}

const std::shared_ptr<Machine>* Chunk::findMachine(int cell) {
    // The index stores pointers to list elements. Since std::list elements never move, these
    // pointers stay valid until machinesChanged invalidates the index.
    if (!machineIndexValid) {
        machineIndex.assign(numCells, nullptr);
        // A cell has at most one machine still in the world, besides removed
        // ones waiting for the machine pass to drop them.
        for (const std::shared_ptr<Machine>& machine : machines) {
            if (machine->removed) continue;
            // `& 15` yields local coordinates, also for negative positions. For example, x = 35
            // gives 3, and x = -1 gives 15 within the chunk at origin -16.
            machineIndex[size_t(cellIndex(machine->x & 15, machine->y & 15, machine->z & 15))] = &machine;
        }
        machineIndexValid = true;
    }
    const std::shared_ptr<Machine>* found = machineIndex[size_t(cell)];
    // A machine removed after the last rebuild still sits in the index but is returned as null.
    return found != nullptr && !(*found)->removed ? found : nullptr;
}

bool Chunk::render(World& world, float priority) {
    // Read first: the exchange is a locked write, and a drawn chunk is
    // asked every frame.
    if (!meshDirty.load(std::memory_order_relaxed) || !meshDirty.exchange(false)) return false;
    if (!renderer) renderer = std::make_shared<ChunkRenderer>(world, origin, true);
    // Meshing reads these plain snapshot arrays, about 20 KB on the stack, rather than the atomic
    // cells.
    int32_t cellIds[numCells];
    uint8_t cellMetas[numCells];
    copyCells(cellIds, cellMetas);
    const bool started = renderer->beginRender(cellIds, cellMetas, priority);
    // A busy renderer started nothing, so the flag is restored and a later frame retries.
    if (!started) meshDirty.exchange(true);
    return started;
}

bool Chunk::purgeMeshes() {
    // A chunk that was never rendered has nothing to free, so the purge counts as complete.
    if (!renderer) return true;
    bool freed = renderer->purgeMeshes();
    // Freed meshes must be rebuilt if the chunk is drawn again, so the chunk is marked mesh-dirty.
    if (freed) meshDirty.exchange(true);
    return freed;
}
