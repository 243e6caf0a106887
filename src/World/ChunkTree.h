#pragma once
// Maps block coordinates to the world's chunks: a radix tree of fixed depth
// whose readers never lock. Each coordinate is read as an unsigned 32-bit value
// and contributes four 7-bit digits (bits 31–25, 24–18, 17–11, 10–4), x first,
// then y, then z: twelve levels, 128 children per node. The four low bits (the
// cell inside the chunk) are ignored, so every cell of a chunk reaches the same
// bottom link.
//
// Every child of every node has four flags that drive the per-tick chunk
// housekeeping: Idle (nothing asked for it since the last cache pass; plain
// lookups treat it as absent), Retained (asked for since the last cache pass),
// NeedsFlush (a chunk below must be saved) and Purged (the subtree has been
// through a complete purge pass: nothing below is in use without a hold, and
// every idle chunk below has freed its meshes).
//
// Holders that keep the same box tick after tick (a player's surroundings) use
// keep() instead of retain(): each child counts the chunks held below it, the
// cache pass idles no child with a count, and a moving box costs only the
// chunks that enter or leave it. Counts and holds belong to the thread that
// runs the cache pass.
//
// Holds make their missing chunks a few at a time: a pass (the time between
// two cache passes, a tick) makes at most passAllowance() chunks, nearest to
// their holder first, and the rest wait for later passes. A walking player's
// view gains a slab of hundreds of chunks at once, and a server with many
// players must not pay for all of them in one tick. Nor are more made while
// maxLoadsInFlight chunks still load: when loading falls behind, what holds
// still want waits as coordinates, not as chunks in memory. A chunk whose
// load stalled (files that cannot be read, Chunk::stallLoading) does not
// count while it waits for the next try.
//
// Idle chunks may be freed (evictIdle): the least recently used first, only
// those the world says are safe to lose (saved, for a local world), and only
// beyond the number the world keeps cached; stalled chunks too, which hold
// nothing read. A freed chunk's bottom link is
// empty again, so the next creating access loads it anew through loadChunk;
// nodes left without anything below go too.
//
// Threads: readers (meshing and loading workers) only walk the tree. Nodes are
// installed with compare-and-swap and chunks are claimed before they are made,
// so concurrent creators never make a node or a chunk twice. Flags change with
// atomic and/or and are tested with relaxed loads. Chunks and nodes are made
// and freed on the thread that runs the world; a freed one is first taken out
// of the tree and kept until every worker task that may have found it before
// has ended (Core/WorkerPool.h, PoolMark), which is what makes raw chunk
// pointers from find() safe for a reader task's whole run. The world's own
// thread must not keep them across a tick.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Block/BoundingBox.h"
#include "Core/WorkerPool.h"

class Chunk;
class World;
struct Frustum;

class ChunkTree : public std::enable_shared_from_this<ChunkTree> {
public:
    enum class Flag : int { Idle = 0, Retained = 1, NeedsFlush = 2, Purged = 3 };

    static constexpr int levels = 12;
    static constexpr int fanout = 128;

    struct Node;

    struct Link {
        Link() = default;
        Link(const Link&) = delete;
        Link& operator=(const Link&) = delete;
        ~Link();

        // The chunk of this bottom link, or null while none is published.
        Chunk* publishedChunk() const;
        // Makes the chunk of this bottom link, sets it loading, hands it to
        // the world's loader and publishes it; nothing if it exists already.
        void loadChunk(World& world, unsigned x, unsigned y, unsigned z);

        std::atomic<Node*> child{nullptr};
        // The chunk once it is installed; a claim marker meanwhile.
        std::atomic<Chunk*> published{nullptr};
        // Owns the published chunk; read and written by the world's thread
        // only (other threads go through `published`).
        std::shared_ptr<Chunk> chunk;
    };

    struct Node {
        // From memory written in advance (World/ChunkMemory.h).
        static void* operator new(size_t size);
        static void operator delete(void* block, size_t size);

        bool test(Flag flag, int i) const {
            return (flags[int(flag)][i >> 6].load(std::memory_order_relaxed) >> (i & 63)) & 1;
        }
        void set(Flag flag, int i) { flags[int(flag)][i >> 6].fetch_or(uint64_t(1) << (i & 63)); }
        void clear(Flag flag, int i) { flags[int(flag)][i >> 6].fetch_and(~(uint64_t(1) << (i & 63))); }
        // Clears the bit only when it is set (saves the locked operation).
        void clearIfSet(Flag flag, int i) {
            if (test(flag, i)) clear(flag, i);
        }

        bool isHeld(int i) const { return (held[i >> 6] >> (i & 63)) & 1; }
        void clearMachines(int i) { withMachines[i >> 6] &= ~(uint64_t(1) << (i & 63)); }

        std::atomic<uint64_t> flags[4][2] = {};
        // Children with a held chunk below (holdCounts[i] != 0).
        uint64_t held[2] = {};
        uint32_t holdCounts[fanout] = {};
        // Children with a chunk below that has machines (set when a machine
        // is added, cleared by the machine pass once the list is empty); the
        // machine pass visits only these. The world's thread only.
        uint64_t withMachines[2] = {};
        Link links[fanout];
    };

    ChunkTree();
    ChunkTree(const ChunkTree&) = delete;
    ChunkTree& operator=(const ChunkTree&) = delete;
    ~ChunkTree();

    // The digit that level L (0..11) takes from the coordinates.
    static int digit(int level, unsigned x, unsigned y, unsigned z);

    // The chunk holding cell (x, y, z), or null. With `create` missing nodes
    // are made, idle children on the path revived and a missing chunk loaded
    // (with x, y, z as its origin: callers pass chunk origins). Without it
    // nothing is written. `peek` sees idle chunks without reviving them.
    std::shared_ptr<Chunk> get(World& world, unsigned x, unsigned y, unsigned z, bool create, bool peek);
    // The lookup of get() without create, as a raw pointer and without
    // touching reference counts: the path of every cell read. Answers for
    // chunks in use are remembered per thread until the next cache pass.
    Chunk* find(unsigned x, unsigned y, unsigned z, bool peek = false) const;

    // Marks every chunk meeting the half-open box wanted and starts loading the
    // missing ones; visits chunks in ascending x, then y, then z.
    void retain(World& world, const BoundingBox<int>& box);
    // Keeps the chunks meeting the box in use until a cache pass comes without
    // `holder` asking again; the same chunks as retain() of the box before
    // every cache pass, but only the chunks entering the box are visited, and
    // those leaving it are released. Missing chunks are wanted and made by
    // makeWanted (which keep calls). A holder is any address that stays unique
    // while it holds (the player).
    void keep(World& world, const void* holder, const BoundingBox<int>& box);
    // Makes wanted chunks that a hold still covers and that are still missing,
    // nearest to their holder first, while the pass's allowance lasts.
    void makeWanted(World& world);
    // Chunks wanted and not yet looked at by makeWanted.
    size_t wantedCount() const { return wanted.size(); }
    // Chunks made since the last cache pass, by any creator.
    size_t madeThisPass() const { return chunksMade.load(std::memory_order_relaxed); }
    // Chunks made by loadChunk whose loading has not ended yet.
    size_t loadsInFlight() const { return loading.load(std::memory_order_relaxed); }
    // Counts a chunk among loadsInFlight until its loading ends or stalls.
    void countLoad(Chunk& chunk);
    // A chunk counted by loadsInFlight stopped loading, or its load stalled
    // (Chunk::markLoadingComplete, Chunk::stallLoading).
    void loadEnded() { loading.fetch_sub(1, std::memory_order_relaxed); }
    // Sets `flag` along the path to a chunk, stopping at a missing node or an
    // idle child.
    void trySetFlag(unsigned x, unsigned y, unsigned z, Flag flag);
    // Sets NeedsFlush along the path even through idle children, so a chunk
    // that is edited while idle is still flushed.
    void markNeedsFlush(unsigned x, unsigned y, unsigned z);
    // Marks the path to a chunk that has just been given a machine, through
    // idle children too.
    void markHasMachines(unsigned x, unsigned y, unsigned z);
    // Releases the holds not renewed since the last pass, consumes the
    // Retained marks and marks every child idle that is neither retained nor
    // held.
    void cache();
    // The world drawing's walk: marks every chunk of the frustum's range
    // wanted, as retain does but without loading, and hands each published
    // chunk whose box meets the frustum to drawChunk, in ascending x, then
    // y, then z. Subtrees whose box lies outside the frustum are only
    // marked, a node's flags with one operation per word (ChunkTreeDraw.cpp).
    // Main thread.
    void draw(const Frustum& frustum, const std::function<void(const std::shared_ptr<Chunk>&)>& drawChunk);
    // Every 16th call frees the meshes of idle chunks.
    void purge(World& world);
    // Hands every chunk marked NeedsFlush to fn and clears the marks.
    void flush(const std::function<void(std::shared_ptr<Chunk>)>& fn);
    // The same in the same order, until fn answers false: that chunk and
    // every one not reached keep their marks for a later flush.
    void flushWhile(const std::function<bool(std::shared_ptr<Chunk>)>& fn);
    // Ticks the machines of every chunk that is not idle, in tree order.
    void updateMachines();
    // Marks every chunk that has machines for the next flush, idle ones too.
    void markMachinesForFlush();

    // Frees idle chunks, least recently used first, until at most `keep`
    // remain or `budget` have been looked at (more when more than `budget`
    // are beyond `keep`, so that the line never outgrows the limit however
    // fast chunks go idle); only chunks that are loaded (or stalled with no
    // callback waiting), not marked for a flush, owned by the tree alone and that mayFree
    // allows (the chunks looked at and refused wait at the end of the
    // line). Also frees what earlier calls took out once no task can still
    // read it. Returns how many chunks it freed.
    size_t evictIdle(size_t keep, size_t budget, const std::function<bool(Chunk&)>& mayFree);
    // Chunks in the tree (published or being made).
    size_t chunkCount() const { return liveChunks.load(std::memory_order_relaxed); }
    // Chunks that went idle at a cache pass and have not been used since.
    size_t idleCount() const { return idleSize.load(std::memory_order_relaxed); }

    std::atomic<int> purgeCounter{0};
    // The allowance of makeWanted in one pass; chunks made by get() and
    // retain() count against it too.
    size_t chunksPerPass = 128;
    // How many ticks' worth of chunks the next passes may make: a world
    // whose ticks come late (a busy world thread) makes the chunks of the
    // ticks it missed, so that chunk service keeps its pace whatever the
    // tick rate.
    size_t ticksPerPass = 1;
    size_t passAllowance() const { return chunksPerPass * ticksPerPass; }
    // makeWanted makes nothing while this many chunks load.
    size_t maxLoadsInFlight = SIZE_MAX;

private:
    Chunk* walk(unsigned x, unsigned y, unsigned z, bool peek) const;
    // Calls mark(node, digit) on each existing node along the path to a
    // chunk, from the root down, until a node is missing or mark answers false.
    template <typename Mark>
    void markPath(unsigned x, unsigned y, unsigned z, Mark mark);
    static Node* nodeOf(Link& link, bool create);
    struct DrawWalk;
    // drawLevel marks and draws below a node whose box may meet the frustum;
    // markLevel only marks, below one whose box lies outside it.
    void drawLevel(DrawWalk& walk, Node& node, int level, const uint32_t prefix[3], const int64_t lo[3],
                          const int64_t hi[3], bool inside);
    void markLevel(const DrawWalk& walk, Node& node, int level, const uint32_t prefix[3]);
    // The chunks of a bottom node whose Idle bits the walk cleared leave the
    // idle line, as revive does for one.
    void unlistRevived(Node& node, const uint64_t revived[2]);
    void retainLevel(World& world, Link& link, int level, const BoundingBox<int>& box, const uint32_t prefix[3]);
    // A chunk a hold wants made: its origin and how far it lies from the
    // middle of the holder's box (squared, in chunks). Ordered nearest first,
    // then first asked first.
    struct Wanted {
        uint64_t distance;
        uint64_t order;
        unsigned x, y, z;

        bool operator>(const Wanted& other) const {
            return distance != other.distance ? distance > other.distance : order > other.order;
        }
    };

    // Holds (or releases) the chunk-aligned box: counts the chunks below
    // each child. A hold adds the origins of missing chunks to `missing`.
    void holdBox(const BoundingBox<int>& box, bool hold, std::vector<Wanted>* missing);
    // The same below `link`; returns how many chunks it counted.
    uint32_t holdLevel(Link& link, int level, const BoundingBox<int>& box, const uint32_t prefix[3], bool hold,
                       std::vector<Wanted>* missing);
    // The bottom link of a chunk some hold covers, or null.
    Link* heldLink(unsigned x, unsigned y, unsigned z);
    // True when the node is settled: every child is held or purged, so the
    // parent may mark it purged without waiting for a purge pass.
    bool cacheNode(Node& node, int level);
    // Clears child d's Idle bit; a chunk below a bottom node leaves the
    // idle line.
    void revive(Node& node, int level, int d);
    // The line of idle chunks, least recently used at the head; `idleMutex`
    // held (creators on other threads revive chunks too).
    void listIdle(Chunk& chunk);
    void unlistIdle(Chunk& chunk);
    struct Retired;
    // Takes the chunk out of the tree if it may go (and the nodes left
    // empty above it) into `batch`; true when it did.
    bool evict(Chunk& chunk, const std::function<bool(Chunk&)>& mayFree, Retired& batch);
    static bool isEmptyNode(const Node& node);
    // Frees the retired batches no task can still read.
    void releaseRetired();
    static bool purgeLink(Link& link);
    // False when fn stopped the flush below this link.
    static bool flushLink(Link& link, const std::function<bool(std::shared_ptr<Chunk>)>& fn);
    static void updateMachinesNode(Node& node);
    static void markMachinesForFlushNode(Node& node);

    // The chunks this thread found lately, by chunk coordinates. Only positive
    // answers are kept: only a cache pass or an eviction (each bumps the
    // generation) can make a chunk idle or take it out of the tree. Entries
    // carry the generation they were found in, so a new generation costs
    // nothing (the low 32 bits: an entry would have to sit unused for 2^32
    // cache passes to be taken for a fresh one).
    struct LookupCache {
        static constexpr int bits = 13;
        static constexpr size_t size = size_t(1) << bits;
        struct Entry {
            unsigned x, y, z;
            uint32_t generation;
            Chunk* chunk;
        };
        uint64_t treeId = 0;
        Entry entries[size] = {};

        // Fibonacci hashing of the whole key: neighbouring chunks spread over
        // the table instead of sharing their low bits.
        static size_t slotOf(unsigned cx, unsigned cy, unsigned cz) {
            uint64_t key = (uint64_t(cx) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(cy) * 0xC2B2AE3D27D4EB4Full) ^
                           (uint64_t(cz) * 0x165667B19E3779F9ull);
            return size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
        }
    };

    // This thread's remembered lookups (constant-initialised: no set-up cost).
    static thread_local LookupCache lookupCache;

    struct Hold {
        BoundingBox<int> box;  // chunk-aligned, inside the world
        bool renewed = true;
    };

    // What evictIdle took out of the tree, kept until the workers have
    // passed the mark taken after it.
    struct Retired {
        std::vector<std::shared_ptr<Chunk>> chunks;
        std::vector<Node*> nodes;
        PoolMark mark;
    };

    Link root;
    std::unordered_map<const void*, Hold> holds;
    std::atomic<size_t> liveChunks{0};
    std::mutex idleMutex;
    Chunk* idleHead = nullptr;
    Chunk* idleTail = nullptr;
    std::atomic<size_t> idleSize{0};
    std::deque<Retired> retired;
    // A min-heap of the chunks holds want made (std::greater on Wanted).
    std::vector<Wanted> wanted;
    uint64_t wantedOrder = 0;
    std::atomic<size_t> chunksMade{0};
    std::atomic<size_t> loading{0};
    // Tells the per-thread lookup caches apart: trees may reuse an address.
    const uint64_t treeId;
    // Bumped at the end of every cache pass and after evictions, the only
    // steps that make chunks idle or take them away: remembered lookups of
    // an older generation are dropped.
    std::atomic<uint64_t> idleGeneration{0};
};

inline thread_local ChunkTree::LookupCache ChunkTree::lookupCache;

inline Chunk* ChunkTree::find(unsigned x, unsigned y, unsigned z, bool peek) const {
    if (peek) return walk(x, y, z, true);
    LookupCache& cache = lookupCache;
    if (cache.treeId != treeId) {
        cache.treeId = treeId;
        std::fill(std::begin(cache.entries), std::end(cache.entries), LookupCache::Entry{});
    }
    uint32_t generation = uint32_t(idleGeneration.load(std::memory_order_acquire));
    unsigned cx = x >> 4, cy = y >> 4, cz = z >> 4;
    LookupCache::Entry& entry = cache.entries[LookupCache::slotOf(cx, cy, cz)];
    if (entry.chunk != nullptr && entry.generation == generation && entry.x == cx && entry.y == cy &&
        entry.z == cz) {
        return entry.chunk;
    }
    Chunk* chunk = walk(x, y, z, false);
    if (chunk != nullptr) entry = {cx, cy, cz, generation, chunk};
    return chunk;
}
