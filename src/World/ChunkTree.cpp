#include "World/ChunkTree.h"

#include <algorithm>
#include <bit>
#include <thread>
#include <vector>

#include "World/Chunk.h"
#include "World/ChunkMemory.h"
#include "World/World.h"
#include "World/WorldRange.h"

namespace {

constexpr int shifts[4] = {25, 18, 11, 4};

// Marks a bottom link as claimed by the thread that is making its chunk;
// never dereferenced.
Chunk* claimMarker() {
    static char marker;
    return reinterpret_cast<Chunk*>(&marker);
}

int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::atomic<uint64_t> nextTreeId{1};

// The first child from `from` on that is not idle and has machines below, or
// fanout; the flags are read afresh on every call, since a machine tick may
// revive children or give chunks machines.
int nextWithMachines(const ChunkTree::Node& node, int from) {
    for (int word = from >> 6; word < 2; ++word) {
        uint64_t open = ~node.flags[int(ChunkTree::Flag::Idle)][word].load(std::memory_order_relaxed) &
                        node.withMachines[word];
        if (word == from >> 6) open &= ~uint64_t(0) << (from & 63);
        if (open != 0) return word * 64 + std::countr_zero(open);
    }
    return ChunkTree::fanout;
}

}  // namespace

ChunkTree::ChunkTree() : treeId(nextTreeId.fetch_add(1)) {}

void* ChunkTree::Node::operator new(size_t size) { return chunkMemory::allocate(size, alignof(Node)); }

void ChunkTree::Node::operator delete(void* block, size_t size) {
    chunkMemory::deallocate(block, size, alignof(Node));
}

ChunkTree::Link::~Link() {
    delete child.load(std::memory_order_relaxed);
}

Chunk* ChunkTree::Link::publishedChunk() const {
    Chunk* p = published.load(std::memory_order_acquire);
    return p == claimMarker() ? nullptr : p;
}

void ChunkTree::Link::loadChunk(World& world, unsigned x, unsigned y, unsigned z) {
    if (publishedChunk() != nullptr) return;  // the common case: made long ago
    Chunk* expected = nullptr;
    if (!published.compare_exchange_strong(expected, claimMarker(), std::memory_order_acq_rel)) {
        // Made already, or being made by another creator: wait until it is
        // published, so every creator returns the chunk.
        while (published.load(std::memory_order_acquire) == claimMarker()) std::this_thread::yield();
        return;
    }
    world.incLoadedChunks();
    std::shared_ptr<ChunkTree> tree = world.getChunkTree();
    tree->chunksMade.fetch_add(1, std::memory_order_relaxed);
    tree->liveChunks.fetch_add(1, std::memory_order_relaxed);
    chunk = std::allocate_shared<Chunk>(ChunkAllocator<Chunk>(), tree, int32_t(x), int32_t(y), int32_t(z));
    chunk->loading.exchange(true);
    tree->countLoad(*chunk);
    world.beginChunkLoad(chunk);
    published.exchange(chunk.get(), std::memory_order_acq_rel);
}

void ChunkTree::countLoad(Chunk& chunk) {
    if (!chunk.countedLoad.exchange(true)) loading.fetch_add(1, std::memory_order_relaxed);
}

ChunkTree::~ChunkTree() {
    // Nobody can read the tree any more: retired memory goes at once.
    for (Retired& batch : retired) {
        for (Node* node : batch.nodes) delete node;
    }
}

int ChunkTree::digit(int level, unsigned x, unsigned y, unsigned z) {
    unsigned c = level < 4 ? x : level < 8 ? y : z;
    return int((c >> shifts[level & 3]) & 127);
}

ChunkTree::Node* ChunkTree::nodeOf(Link& link, bool create) {
    Node* node = link.child.load(std::memory_order_acquire);
    if (node != nullptr || !create) return node;
    Node* fresh = new Node();
    if (link.child.compare_exchange_strong(node, fresh, std::memory_order_acq_rel)) return fresh;
    delete fresh;  // another creator was first; `node` holds its node
    return node;
}

Chunk* ChunkTree::walk(unsigned x, unsigned y, unsigned z, bool peek) const {
    const Link* link = &root;
    for (int level = 0; level < levels; ++level) {
        const Node* node = link->child.load(std::memory_order_acquire);
        if (node == nullptr) return nullptr;
        int d = digit(level, x, y, z);
        if (!peek && node->test(Flag::Idle, d)) return nullptr;
        link = &node->links[d];
    }
    return link->publishedChunk();
}

std::shared_ptr<Chunk> ChunkTree::get(World& world, unsigned x, unsigned y, unsigned z, bool create, bool peek) {
    // Nothing is ever made outside the world: such a lookup finds nothing.
    if (!worldRange::contains(int32_t(x), int32_t(y), int32_t(z))) create = false;
    Link* link = &root;
    for (int level = 0; level < levels; ++level) {
        Node* node = nodeOf(*link, create);
        if (node == nullptr) return nullptr;
        int d = digit(level, x, y, z);
        if (!peek) {
            if (create) {
                revive(*node, level, d);
                node->clearIfSet(Flag::Purged, d);
            } else if (node->test(Flag::Idle, d)) {
                return nullptr;
            }
        }
        link = &node->links[d];
    }
    if (link->publishedChunk() == nullptr) {
        if (!create) return nullptr;
        link->loadChunk(world, x, y, z);
    }
    return link->chunk;
}

namespace {

// Hands each child of a node at `level` whose cells meet [boxMin, boxMax) on
// that level's axis to visit(digit, childPrefix). Children come in ascending
// signed coordinate order: at a coordinate's top level the negative half
// (digits 64..127) comes first.
template <typename Visit>
void forChildrenInRange(int level, int64_t boxMin, int64_t boxMax, const uint32_t prefix[3], Visit&& visit) {
    const int axis = level / 4;
    const int shift = shifts[level & 3];
    const int64_t width = int64_t(1) << shift;
    const bool top = (level & 3) == 0;
    const int64_t base = top ? int64_t(INT32_MIN) : int64_t(int32_t(prefix[axis]));
    const int64_t first = std::max<int64_t>(0, floorDiv(boxMin - base, width));
    const int64_t last = std::min<int64_t>(ChunkTree::fanout - 1, floorDiv(boxMax - 1 - base, width));
    for (int64_t j = first; j <= last; ++j) {
        const int d = top ? int((j + 64) & 127) : int(j);
        uint32_t childPrefix[3] = {prefix[0], prefix[1], prefix[2]};
        childPrefix[axis] |= uint32_t(d) << shift;
        visit(d, childPrefix);
    }
}

// Marks retained (and neither idle nor purged) the children of `node` whose
// cells meet [boxMin, boxMax) on the axis of `level`, and hands each to
// `visit` with its coordinate prefix, in the order above. `revive` clears
// a child's Idle bit.
template <typename Revive, typename Visit>
void retainChildrenInRange(ChunkTree::Node& node, int level, int64_t boxMin, int64_t boxMax, const uint32_t prefix[3],
                           Revive&& revive, Visit&& visit) {
    using Flag = ChunkTree::Flag;
    forChildrenInRange(level, boxMin, boxMax, prefix, [&](int d, const uint32_t childPrefix[3]) {
        revive(d);
        node.clearIfSet(Flag::Purged, d);
        node.set(Flag::Retained, d);
        visit(node.links[d], childPrefix);
    });
}

// The box of whole chunks meeting `wanted`, cut to the world; empty boxes come
// back with max <= min on some axis.
BoundingBox<int> chunksOfBox(const BoundingBox<int>& wanted) {
    auto lower = [](int c) { return int(std::max<int64_t>(floorDiv(c, 16) * 16, worldRange::minCell)); };
    auto upper = [](int c) {
        return int(std::min<int64_t>(floorDiv(int64_t(c) + 15, 16) * 16, int64_t(worldRange::maxCell) + 1));
    };
    return {lower(wanted.minX), lower(wanted.minY), lower(wanted.minZ),
            upper(wanted.maxX), upper(wanted.maxY), upper(wanted.maxZ)};
}

bool isEmpty(const BoundingBox<int>& box) {
    return box.maxX <= box.minX || box.maxY <= box.minY || box.maxZ <= box.minZ;
}

// `a` minus `b` as at most six disjoint boxes: the slabs of `a` beyond `b` on
// x, then on y within b's x range, then on z within both.
std::vector<BoundingBox<int>> subtractBox(const BoundingBox<int>& a, const BoundingBox<int>& b) {
    const BoundingBox<int> overlap{std::max(a.minX, b.minX), std::max(a.minY, b.minY), std::max(a.minZ, b.minZ),
                                   std::min(a.maxX, b.maxX), std::min(a.maxY, b.maxY), std::min(a.maxZ, b.maxZ)};
    if (isEmpty(overlap)) return {a};
    std::vector<BoundingBox<int>> pieces;
    auto add = [&](const BoundingBox<int>& piece) {
        if (!isEmpty(piece)) pieces.push_back(piece);
    };
    add({a.minX, a.minY, a.minZ, overlap.minX, a.maxY, a.maxZ});
    add({overlap.maxX, a.minY, a.minZ, a.maxX, a.maxY, a.maxZ});
    add({overlap.minX, a.minY, a.minZ, overlap.maxX, overlap.minY, a.maxZ});
    add({overlap.minX, overlap.maxY, a.minZ, overlap.maxX, a.maxY, a.maxZ});
    add({overlap.minX, overlap.minY, a.minZ, overlap.maxX, overlap.maxY, overlap.minZ});
    add({overlap.minX, overlap.minY, overlap.maxZ, overlap.maxX, overlap.maxY, a.maxZ});
    return pieces;
}

}  // namespace

void ChunkTree::retain(World& world, const BoundingBox<int>& wanted) {
    // Only chunks of the world are kept (and so made).
    const BoundingBox<int> box{std::max(wanted.minX, worldRange::minCell), std::max(wanted.minY, worldRange::minCell),
                               std::max(wanted.minZ, worldRange::minCell), std::min(wanted.maxX, worldRange::maxCell + 1),
                               std::min(wanted.maxY, worldRange::maxCell + 1), std::min(wanted.maxZ, worldRange::maxCell + 1)};
    if (isEmpty(box)) return;
    const uint32_t prefix[3] = {0, 0, 0};
    retainLevel(world, root, 0, box, prefix);
}

void ChunkTree::retainLevel(World& world, Link& link, int level, const BoundingBox<int>& box,
                            const uint32_t prefix[3]) {
    if (level == levels) {
        link.loadChunk(world, prefix[0], prefix[1], prefix[2]);
        return;
    }
    Node* node = nodeOf(link, true);
    const int axis = level / 4;
    const int64_t boxMin = axis == 0 ? box.minX : axis == 1 ? box.minY : box.minZ;
    const int64_t boxMax = axis == 0 ? box.maxX : axis == 1 ? box.maxY : box.maxZ;
    retainChildrenInRange(
        *node, level, boxMin, boxMax, prefix, [&](int d) { revive(*node, level, d); },
        [&](Link& child, const uint32_t childPrefix[3]) { retainLevel(world, child, level + 1, box, childPrefix); });
}

void ChunkTree::keep(World& world, const void* holder, const BoundingBox<int>& wantedBox) {
    const BoundingBox<int> box = chunksOfBox(wantedBox);
    std::vector<Wanted> missing;
    auto found = holds.find(holder);
    if (found == holds.end()) {
        if (isEmpty(box)) return;
        holdBox(box, true, &missing);
        holds.emplace(holder, Hold{box});
    } else {
        Hold& hold = found->second;
        hold.renewed = true;
        if (hold.box != box) {
            if (!isEmpty(box)) {
                for (const auto& piece : subtractBox(box, hold.box)) holdBox(piece, true, &missing);
            }
            for (const auto& piece : subtractBox(hold.box, box)) holdBox(piece, false, nullptr);
            if (isEmpty(box)) {
                holds.erase(found);
            } else {
                hold.box = box;
            }
        }
    }
    // Chunk coordinates of the box's middle: the distances below stay far
    // from overflowing whatever the box.
    const int64_t middle[3] = {(int64_t(box.minX) + box.maxX) / 32, (int64_t(box.minY) + box.maxY) / 32,
                               (int64_t(box.minZ) + box.maxZ) / 32};
    for (Wanted& chunk : missing) {
        const int64_t d[3] = {(int64_t(int32_t(chunk.x)) >> 4) - middle[0], (int64_t(int32_t(chunk.y)) >> 4) - middle[1],
                              (int64_t(int32_t(chunk.z)) >> 4) - middle[2]};
        chunk.distance = uint64_t(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        chunk.order = wantedOrder++;
        wanted.push_back(chunk);
        std::push_heap(wanted.begin(), wanted.end(), std::greater<>());
    }
    makeWanted(world);
}

void ChunkTree::makeWanted(World& world) {
    while (!wanted.empty() && chunksMade.load(std::memory_order_relaxed) < passAllowance() &&
           loading.load(std::memory_order_relaxed) < maxLoadsInFlight) {
        std::pop_heap(wanted.begin(), wanted.end(), std::greater<>());
        const Wanted chunk = wanted.back();
        wanted.pop_back();
        // Its holder may have moved on, or another creator made it meanwhile.
        Link* link = heldLink(chunk.x, chunk.y, chunk.z);
        if (link != nullptr && link->publishedChunk() == nullptr) link->loadChunk(world, chunk.x, chunk.y, chunk.z);
    }
}

ChunkTree::Link* ChunkTree::heldLink(unsigned x, unsigned y, unsigned z) {
    Link* link = &root;
    for (int level = 0; level < levels; ++level) {
        Node* node = link->child.load(std::memory_order_acquire);
        if (node == nullptr) return nullptr;
        const int d = digit(level, x, y, z);
        if (node->holdCounts[d] == 0) return nullptr;
        link = &node->links[d];
    }
    return link;
}

void ChunkTree::holdBox(const BoundingBox<int>& box, bool hold, std::vector<Wanted>* missing) {
    if (isEmpty(box)) return;
    const uint32_t prefix[3] = {0, 0, 0};
    holdLevel(root, 0, box, prefix, hold, missing);
}

uint32_t ChunkTree::holdLevel(Link& link, int level, const BoundingBox<int>& box, const uint32_t prefix[3], bool hold,
                              std::vector<Wanted>* missing) {
    if (level == levels) {
        if (hold && link.publishedChunk() == nullptr) missing->push_back({0, 0, prefix[0], prefix[1], prefix[2]});
        return 1;
    }
    Node* node = nodeOf(link, hold);
    if (node == nullptr) return 0;  // never held: nothing to release
    const int axis = level / 4;
    const int64_t boxMin = axis == 0 ? box.minX : axis == 1 ? box.minY : box.minZ;
    const int64_t boxMax = axis == 0 ? box.maxX : axis == 1 ? box.maxY : box.maxZ;
    uint32_t total = 0;
    forChildrenInRange(level, boxMin, boxMax, prefix, [&](int d, const uint32_t childPrefix[3]) {
        // A released child must be looked at by the next cache pass.
        node->clearIfSet(Flag::Purged, d);
        if (hold) revive(*node, level, d);
        const uint32_t count = holdLevel(node->links[d], level + 1, box, childPrefix, hold, missing);
        total += count;
        if (hold) {
            node->holdCounts[d] += count;
        } else {
            node->holdCounts[d] -= std::min(count, node->holdCounts[d]);
        }
        if (node->holdCounts[d] != 0) {
            node->held[d >> 6] |= uint64_t(1) << (d & 63);
        } else {
            node->held[d >> 6] &= ~(uint64_t(1) << (d & 63));
        }
    });
    return total;
}

template <typename Mark>
void ChunkTree::markPath(unsigned x, unsigned y, unsigned z, Mark mark) {
    Link* link = &root;
    for (int level = 0; level < levels; ++level) {
        Node* node = link->child.load(std::memory_order_acquire);
        if (node == nullptr) return;
        int d = digit(level, x, y, z);
        if (!mark(*node, d)) return;
        link = &node->links[d];
    }
}

void ChunkTree::trySetFlag(unsigned x, unsigned y, unsigned z, Flag flag) {
    markPath(x, y, z, [flag](Node& node, int d) {
        if (node.test(Flag::Idle, d)) return false;
        node.set(flag, d);
        return true;
    });
}

void ChunkTree::markNeedsFlush(unsigned x, unsigned y, unsigned z) {
    markPath(x, y, z, [](Node& node, int d) {
        node.set(Flag::NeedsFlush, d);
        return true;
    });
}

void ChunkTree::markHasMachines(unsigned x, unsigned y, unsigned z) {
    markPath(x, y, z, [](Node& node, int d) {
        node.withMachines[d >> 6] |= uint64_t(1) << (d & 63);
        return true;
    });
}

void ChunkTree::cache() {
    for (auto hold = holds.begin(); hold != holds.end();) {
        if (hold->second.renewed) {
            hold->second.renewed = false;
            ++hold;
        } else {
            holdBox(hold->second.box, false, nullptr);
            hold = holds.erase(hold);
        }
    }
    if (Node* node = root.child.load(std::memory_order_acquire)) cacheNode(*node, 0);
    idleGeneration.fetch_add(1, std::memory_order_release);
    chunksMade.store(0, std::memory_order_relaxed);
}

bool ChunkTree::cacheNode(Node& node, int level) {
    uint64_t marked[2];
    for (int word = 0; word < 2; ++word) {
        auto& retained = node.flags[int(Flag::Retained)][word];
        marked[word] = retained.load(std::memory_order_relaxed);
        if (marked[word] != 0) retained.fetch_and(~marked[word]);
        const uint64_t kept = marked[word] | node.held[word];
        auto& idle = node.flags[int(Flag::Idle)][word];
        const uint64_t idleBefore = idle.load(std::memory_order_relaxed);
        if (~kept != 0) idle.fetch_or(~kept);
        if (level != levels - 1) continue;
        // Chunks going idle now join the end of the idle line.
        for (uint64_t fresh = ~kept & ~idleBefore; fresh != 0; fresh &= fresh - 1) {
            if (Chunk* chunk = node.links[word * 64 + std::countr_zero(fresh)].publishedChunk()) {
                std::lock_guard lock(idleMutex);
                listIdle(*chunk);
            }
        }
    }
    // Children are marked purged here when a purge pass would conclude the
    // same: those a hold keeps in use, and idle ones without meshes (no
    // chunk, or one never drawn, as every chunk of a server). This spares
    // the next passes a walk through every node that has just entered or
    // left a player's box. Idle chunks that were drawn are left to the purge
    // pass, which frees their meshes.
    bool settled = true;
    if (level == levels - 1) {
        // The children of the bottom nodes are chunks: nothing below them.
        for (int word = 0; word < 2; ++word) {
            auto& purged = node.flags[int(Flag::Purged)][word];
            const uint64_t before = purged.load(std::memory_order_relaxed);
            uint64_t settle = node.held[word];
            for (uint64_t idle = node.flags[int(Flag::Idle)][word].load(std::memory_order_relaxed) & ~before & ~settle;
                 idle != 0; idle &= idle - 1) {
                const int i = word * 64 + std::countr_zero(idle);
                Chunk* published = node.links[i].published.load(std::memory_order_acquire);
                if (published == nullptr || (published != claimMarker() && !published->mayHaveMeshes())) {
                    settle |= uint64_t(1) << (i & 63);
                }
            }
            if ((settle & ~before) != 0) purged.fetch_or(settle);
            settled = settled && (before | settle) == ~uint64_t(0);
        }
        return settled;
    }
    // Only the children not marked purged, and those marked retained (whose
    // marks below must be consumed too): the purge pass marks missing
    // children too, so a sparse node costs a few bit scans.
    for (int word = 0; word < 2; ++word) {
        for (uint64_t open = ~node.flags[int(Flag::Purged)][word].load(std::memory_order_relaxed) | marked[word];
             open != 0; open &= open - 1) {
            const int i = word * 64 + std::countr_zero(open);
            Node* child = node.links[i].child.load(std::memory_order_acquire);
            const bool childSettled = child == nullptr || cacheNode(*child, level + 1);
            // In use without a hold (retained) is not settled.
            if (childSettled && (node.isHeld(i) || node.test(Flag::Idle, i))) {
                node.set(Flag::Purged, i);
            } else {
                settled = false;
            }
        }
    }
    return settled;
}

void ChunkTree::purge(World&) {
    if (purgeCounter.fetch_add(1) + 1 < 16) return;
    purgeCounter.store(0);
    purgeLink(root);
}

bool ChunkTree::purgeLink(Link& link) {
    Node* node = link.child.load(std::memory_order_acquire);
    if (node == nullptr) return true;
    bool complete = true;
    // Only the children not marked purged: nothing below a purged child is
    // left to free until a retain, hold, release or drawing walk clears its
    // mark. A pass then costs the parts of the tree that changed, not every
    // chunk in use.
    for (int word = 0; word < 2; ++word) {
        for (uint64_t open = ~node->flags[int(Flag::Purged)][word].load(std::memory_order_relaxed); open != 0;
             open &= open - 1) {
            const int i = word * 64 + std::countr_zero(open);
            Link& childLink = node->links[i];
            const bool idle = node->test(Flag::Idle, i);
            // An idle chunk whose meshes cannot go yet is looked at again.
            bool childComplete = true;
            if (idle) {
                if (Chunk* chunk = childLink.publishedChunk()) childComplete = chunk->purgeMeshes();
            }
            // A child in use without a hold goes idle at a later cache pass,
            // which must still look at it (and a later purge free its meshes).
            childComplete = purgeLink(childLink) && childComplete && (idle || node->isHeld(i));
            if (childComplete) node->set(Flag::Purged, i);
            complete = complete && childComplete;
        }
    }
    return complete;
}

void ChunkTree::flush(const std::function<void(std::shared_ptr<Chunk>)>& fn) {
    flushLink(root, [&fn](std::shared_ptr<Chunk> chunk) {
        fn(std::move(chunk));
        return true;
    });
}

void ChunkTree::flushWhile(const std::function<bool(std::shared_ptr<Chunk>)>& fn) { flushLink(root, fn); }

bool ChunkTree::flushLink(Link& link, const std::function<bool(std::shared_ptr<Chunk>)>& fn) {
    if (link.publishedChunk() != nullptr) return fn(link.chunk);
    Node* node = link.child.load(std::memory_order_acquire);
    if (node == nullptr) return true;
    for (int word = 0; word < 2; ++word) {
        uint64_t marked = node->flags[int(Flag::NeedsFlush)][word].load(std::memory_order_relaxed);
        while (marked != 0) {
            int bit = std::countr_zero(marked);
            marked &= marked - 1;
            int i = word * 64 + bit;
            node->clear(Flag::NeedsFlush, i);
            if (!flushLink(node->links[i], fn)) {
                node->set(Flag::NeedsFlush, i);  // something below is still marked
                return false;
            }
        }
    }
    return true;
}

void ChunkTree::updateMachines() {
    if (Node* node = root.child.load(std::memory_order_acquire)) updateMachinesNode(*node);
}

void ChunkTree::updateMachinesNode(Node& node) {
    // Only the children that are not idle (a cache pass marks every child
    // idle that was not kept, missing ones included) and hold machines.
    for (int i = nextWithMachines(node, 0); i < fanout; i = nextWithMachines(node, i + 1)) {
        Link& link = node.links[i];
        if (Chunk* chunk = link.publishedChunk()) {
            chunk->updateMachines();
            if (chunk->machines.empty()) node.clearMachines(i);
        } else if (Node* child = link.child.load(std::memory_order_acquire)) {
            updateMachinesNode(*child);
            if ((child->withMachines[0] | child->withMachines[1]) == 0) node.clearMachines(i);
        }
    }
}

void ChunkTree::markMachinesForFlush() {
    if (Node* node = root.child.load(std::memory_order_acquire)) markMachinesForFlushNode(*node);
}

void ChunkTree::markMachinesForFlushNode(Node& node) {
    for (int word = 0; word < 2; ++word) {
        for (uint64_t below = node.withMachines[word]; below != 0; below &= below - 1) {
            const int i = word * 64 + std::countr_zero(below);
            if (Node* child = node.links[i].child.load(std::memory_order_acquire)) markMachinesForFlushNode(*child);
            node.set(Flag::NeedsFlush, i);
        }
    }
}

void ChunkTree::revive(Node& node, int level, int d) {
    if (!node.test(Flag::Idle, d)) return;
    node.clear(Flag::Idle, d);
    if (level != levels - 1) return;
    if (Chunk* chunk = node.links[d].publishedChunk()) {
        std::lock_guard lock(idleMutex);
        if (chunk->listedIdle) unlistIdle(*chunk);
    }
}

void ChunkTree::listIdle(Chunk& chunk) {
    if (chunk.listedIdle) unlistIdle(chunk);
    chunk.idlePrev = idleTail;
    chunk.idleNext = nullptr;
    if (idleTail != nullptr) {
        idleTail->idleNext = &chunk;
    } else {
        idleHead = &chunk;
    }
    idleTail = &chunk;
    chunk.listedIdle = true;
    idleSize.fetch_add(1, std::memory_order_relaxed);
}

void ChunkTree::unlistIdle(Chunk& chunk) {
    if (chunk.idlePrev != nullptr) {
        chunk.idlePrev->idleNext = chunk.idleNext;
    } else {
        idleHead = chunk.idleNext;
    }
    if (chunk.idleNext != nullptr) {
        chunk.idleNext->idlePrev = chunk.idlePrev;
    } else {
        idleTail = chunk.idlePrev;
    }
    chunk.idlePrev = chunk.idleNext = nullptr;
    chunk.listedIdle = false;
    idleSize.fetch_sub(1, std::memory_order_relaxed);
}

size_t ChunkTree::evictIdle(size_t keep, size_t budget, const std::function<bool(Chunk&)>& mayFree) {
    releaseRetired();
    Retired batch;
    size_t freed = 0;
    {
        const size_t idle = idleSize.load(std::memory_order_relaxed);
        if (idle > keep) budget = std::max(budget, idle - keep);
    }
    for (size_t looked = 0; looked < budget; ++looked) {
        Chunk* chunk;
        {
            std::lock_guard lock(idleMutex);
            if (idleSize.load(std::memory_order_relaxed) <= keep) break;
            chunk = idleHead;
            unlistIdle(*chunk);
        }
        if (evict(*chunk, mayFree, batch)) {
            ++freed;
        } else {
            std::lock_guard lock(idleMutex);
            listIdle(*chunk);  // looked at again after the others
        }
    }
    if (batch.chunks.empty()) return 0;
    // Lookups remembered before the chunks went are of an older generation.
    idleGeneration.fetch_add(1, std::memory_order_seq_cst);
    batch.mark = markPool();
    retired.push_back(std::move(batch));
    return freed;
}

bool ChunkTree::evict(Chunk& chunk, const std::function<bool(Chunk&)>& mayFree, Retired& batch) {
    const unsigned x = unsigned(chunk.origin.x), y = unsigned(chunk.origin.y), z = unsigned(chunk.origin.z);
    Node* path[levels];
    int digits[levels];
    Link* link = &root;
    for (int level = 0; level < levels; ++level) {
        Node* node = link->child.load(std::memory_order_acquire);
        if (node == nullptr) return false;
        path[level] = node;
        digits[level] = digit(level, x, y, z);
        link = &node->links[digits[level]];
    }
    Node& bottom = *path[levels - 1];
    const int d = digits[levels - 1];
    // Only what nothing else uses or may still change: a chunk that loads
    // (a stalled one is an empty shell: it goes unless a callback waits for
    // it), waits for a flush, or that a job, a walk or a message still holds.
    if (link->chunk.get() != &chunk || !bottom.test(Flag::Idle, d) || bottom.test(Flag::NeedsFlush, d) ||
        bottom.holdCounts[d] != 0 || (chunk.isLoading() && !chunk.mayGoWhileLoading()) ||
        link->chunk.use_count() != 1) {
        return false;
    }
    if (!mayFree(chunk) || !chunk.purgeMeshes()) return false;
    chunk.retireMachines();
    bottom.clearMachines(d);
    link->published.store(nullptr, std::memory_order_seq_cst);
    batch.chunks.push_back(std::move(link->chunk));
    liveChunks.fetch_sub(1, std::memory_order_relaxed);
    // Nodes left with nothing below go too (the root's node stays).
    for (int level = levels - 1; level > 0 && isEmptyNode(*path[level]); --level) {
        Node& parent = *path[level - 1];
        const int pd = digits[level - 1];
        parent.links[pd].child.store(nullptr, std::memory_order_seq_cst);
        parent.clearIfSet(Flag::NeedsFlush, pd);
        parent.clearMachines(pd);
        batch.nodes.push_back(path[level]);
    }
    return true;
}

bool ChunkTree::isEmptyNode(const Node& node) {
    for (int word = 0; word < 2; ++word) {
        if (node.held[word] != 0 || node.withMachines[word] != 0 ||
            node.flags[int(Flag::NeedsFlush)][word].load(std::memory_order_relaxed) != 0) {
            return false;
        }
    }
    for (const Link& link : node.links) {
        if (link.child.load(std::memory_order_relaxed) != nullptr ||
            link.published.load(std::memory_order_relaxed) != nullptr) {
            return false;
        }
    }
    return true;
}

void ChunkTree::releaseRetired() {
    while (!retired.empty() && poolPassed(retired.front().mark)) {
        for (Node* node : retired.front().nodes) delete node;
        retired.pop_front();
    }
}
