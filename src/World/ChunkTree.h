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
// through a complete purge pass).
//
// Threads: readers (meshing and loading workers) only walk the tree. Nodes are
// installed with compare-and-swap and chunks are claimed before they are made,
// so concurrent creators never make a node or a chunk twice. Flags change with
// atomic and/or and are tested with relaxed loads. Chunks are never removed
// while the tree exists, which is what makes raw chunk pointers from find()
// safe to use for as long as the tree lives.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "Block/BoundingBox.h"

class Chunk;
class World;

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
        // Points at `chunk` once it is installed; a claim marker meanwhile.
        std::atomic<std::shared_ptr<Chunk>*> published{nullptr};
        std::shared_ptr<Chunk> chunk;
    };

    struct Node {
        bool test(Flag flag, int i) const {
            return (flags[int(flag)][i >> 6].load(std::memory_order_relaxed) >> (i & 63)) & 1;
        }
        void set(Flag flag, int i) { flags[int(flag)][i >> 6].fetch_or(uint64_t(1) << (i & 63)); }
        void clear(Flag flag, int i) { flags[int(flag)][i >> 6].fetch_and(~(uint64_t(1) << (i & 63))); }
        // Clears the bit only when it is set (saves the locked operation).
        void clearIfSet(Flag flag, int i) {
            if (test(flag, i)) clear(flag, i);
        }

        std::atomic<uint64_t> flags[4][2] = {};
        Link links[fanout];
    };

    ChunkTree() = default;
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
    // touching reference counts: the path of every cell read.
    Chunk* find(unsigned x, unsigned y, unsigned z, bool peek = false) const;

    // Marks every chunk meeting the half-open box wanted and starts loading the
    // missing ones; visits chunks in ascending x, then y, then z.
    void retain(World& world, const BoundingBox<int>& box);
    // Sets `flag` along the path to a chunk, stopping at a missing node or an
    // idle child.
    void trySetFlag(unsigned x, unsigned y, unsigned z, Flag flag);
    // Sets NeedsFlush along the path even through idle children, so a chunk
    // that is edited while idle is still flushed.
    void markNeedsFlush(unsigned x, unsigned y, unsigned z);
    // Consumes the Retained marks and marks every other child idle.
    void cache();
    // Every 16th call frees the meshes of idle chunks.
    void purge(World& world);
    // Hands every chunk marked NeedsFlush to fn and clears the marks.
    void flush(const std::function<void(std::shared_ptr<Chunk>)>& fn);
    // Ticks the machines of every chunk that is not idle.
    void updateMachines();

    std::atomic<int> purgeCounter{0};

private:
    static Node* nodeOf(Link& link, bool create);
    void retainLevel(World& world, Link& link, int level, const BoundingBox<int>& box, const uint32_t prefix[3]);
    static void cacheNode(Node& node);
    static bool purgeLink(Link& link);
    static void flushLink(Link& link, const std::function<void(std::shared_ptr<Chunk>)>& fn);
    static void updateMachinesNode(Node& node);

    Link root;
};
