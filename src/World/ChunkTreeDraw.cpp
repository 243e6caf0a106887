// The world drawing's walk of the chunk tree. It marks every child in the
// walked range as retain does (retained, neither idle nor purged), with one
// operation per flag word of a node, and tests the frustum against each
// subtree's box before entering it: below a node outside the frustum it
// only marks, below one inside it draws every published chunk untested.
// So a frame costs the nodes of the range and the chunks near the view, not
// every chunk position of the range.
#include <algorithm>
#include <bit>
#include <mutex>

#include "World/Chunk.h"
#include "World/ChunkTree.h"
#include "World/Frustum.h"

struct ChunkTree::DrawWalk {
    const Frustum& frustum;
    const std::function<void(const std::shared_ptr<Chunk>&)>& drawChunk;
};

namespace {

constexpr int digitShifts[4] = {25, 18, 11, 4};

// The children of a node at one level whose cells meet the walked range on
// that level's axis: j runs from first to last (empty when first > last);
// child j covers the cells [base + j × 2^shift, base + (j + 1) × 2^shift)
// and has the digit (j + 64) & 127 at a coordinate's top level (where the
// negative half comes first), j below it.
struct ChildSpan {
    int axis, shift;
    bool top;
    int64_t base, first, last;

    ChildSpan(int level, const Frustum& frustum, const uint32_t prefix[3]) {
        axis = level / 4;
        shift = digitShifts[level & 3];
        top = (level & 3) == 0;
        base = top ? int64_t(INT32_MIN) : int64_t(int32_t(prefix[axis]));
        const int64_t lo = frustum.rangeMin[axis], hi = frustum.rangeMax[axis];
        // Arithmetic shifts: floor division by the child width.
        first = std::max<int64_t>(0, (lo - base) >> shift);
        last = std::min<int64_t>(ChunkTree::fanout - 1, (hi - 1 - base) >> shift);
    }

    int digit(int64_t j) const { return top ? int((j + 64) & 127) : int(j); }

    // The flag bits of these children: a run of digits, wrapping past 127
    // at a top level.
    void mask(uint64_t bits[2]) const {
        bits[0] = bits[1] = 0;
        if (first > last) return;
        auto setRun = [&](int from, int to) {
            for (int word = 0; word < 2; ++word) {
                const int a = std::max(from, word * 64), b = std::min(to, word * 64 + 63);
                if (a > b) continue;
                const int n = b - a + 1;
                bits[word] |= (n == 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1) << (a - word * 64);
            }
        };
        const int start = digit(first), count = int(last - first + 1);
        if (start + count <= ChunkTree::fanout) {
            setRun(start, start + count - 1);
        } else {
            setRun(start, ChunkTree::fanout - 1);
            setRun(0, start + count - 1 - ChunkTree::fanout);
        }
    }
};

// Retained set, idle and purged cleared for the children in `bits`; only
// the words that change are written. `revived` gets the children whose Idle
// bit was cleared.
void markChildren(ChunkTree::Node& node, const uint64_t bits[2], uint64_t revived[2]) {
    using Flag = ChunkTree::Flag;
    for (int word = 0; word < 2; ++word) {
        revived[word] = 0;
        if (bits[word] == 0) continue;
        auto& idle = node.flags[int(Flag::Idle)][word];
        if (const uint64_t set = idle.load(std::memory_order_relaxed) & bits[word]) {
            idle.fetch_and(~set);
            revived[word] = set;
        }
        auto& purged = node.flags[int(Flag::Purged)][word];
        if (const uint64_t set = purged.load(std::memory_order_relaxed) & bits[word]) purged.fetch_and(~set);
        auto& retained = node.flags[int(Flag::Retained)][word];
        if ((retained.load(std::memory_order_relaxed) & bits[word]) != bits[word]) retained.fetch_or(bits[word]);
    }
}

// Nodes lie far apart: the flags of all the children are fetched before the
// walk goes down into the first, so their misses overlap.
void prefetchChildren(const ChunkTree::Node& node, const ChildSpan& span) {
    for (int64_t j = span.first; j <= span.last; ++j) {
        if (const ChunkTree::Node* child = node.links[span.digit(j)].child.load(std::memory_order_acquire)) {
            __builtin_prefetch(child->flags);
        }
    }
}

}  // namespace

void ChunkTree::draw(const Frustum& frustum, const std::function<void(const std::shared_ptr<Chunk>&)>& drawChunk) {
    Node* node = root.child.load(std::memory_order_acquire);
    if (node == nullptr) return;
    DrawWalk walk{frustum, drawChunk};
    const uint32_t prefix[3] = {0, 0, 0};
    // The cells of the chunks meeting the range.
    int64_t lo[3], hi[3];
    for (int axis = 0; axis < 3; ++axis) {
        lo[axis] = (int64_t(frustum.rangeMin[axis]) >> 4) << 4;
        hi[axis] = ((int64_t(frustum.rangeMax[axis]) + 15) >> 4) << 4;
    }
    const Frustum::Overlap overlap =
        frustum.classifyCells({double(lo[0]), double(lo[1]), double(lo[2])}, {double(hi[0]), double(hi[1]), double(hi[2])});
    if (overlap == Frustum::Overlap::Outside) {
        markLevel(walk, *node, 0, prefix);
    } else {
        drawLevel(walk, *node, 0, prefix, lo, hi, overlap == Frustum::Overlap::Inside);
    }
}

void ChunkTree::drawLevel(DrawWalk& walk, Node& node, int level, const uint32_t prefix[3], const int64_t lo[3],
                          const int64_t hi[3], bool inside) {
    const ChildSpan span(level, walk.frustum, prefix);
    uint64_t bits[2];
    span.mask(bits);
    uint64_t revived[2];
    markChildren(node, bits, revived);
    if (level == levels - 1) unlistRevived(node, revived);
    if (level < levels - 1) prefetchChildren(node, span);
    for (int64_t j = span.first; j <= span.last; ++j) {
        const int d = span.digit(j);
        Link& link = node.links[d];
        uint32_t childPrefix[3] = {prefix[0], prefix[1], prefix[2]};
        childPrefix[span.axis] |= uint32_t(d) << span.shift;
        if (level == levels - 1) {
            if (link.publishedChunk() == nullptr) continue;
            // The path is the chunk's origin: the chunk itself, far away in
            // memory, is not read for the test.
            const glm::ivec3 origin{int32_t(childPrefix[0]), int32_t(childPrefix[1]), int32_t(childPrefix[2])};
            if (inside || walk.frustum.admitsChunk(origin)) walk.drawChunk(link.chunk);
            continue;
        }
        Node* child = link.child.load(std::memory_order_acquire);
        if (child == nullptr) continue;
        if (inside) {
            drawLevel(walk, *child, level + 1, childPrefix, lo, hi, true);
            continue;
        }
        int64_t childLo[3] = {lo[0], lo[1], lo[2]}, childHi[3] = {hi[0], hi[1], hi[2]};
        childLo[span.axis] = std::max(lo[span.axis], span.base + (j << span.shift));
        childHi[span.axis] = std::min(hi[span.axis], span.base + ((j + 1) << span.shift));
        const Frustum::Overlap overlap =
            walk.frustum.classifyCells({double(childLo[0]), double(childLo[1]), double(childLo[2])},
                                       {double(childHi[0]), double(childHi[1]), double(childHi[2])});
        if (overlap == Frustum::Overlap::Outside) {
            markLevel(walk, *child, level + 1, childPrefix);
        } else {
            drawLevel(walk, *child, level + 1, childPrefix, childLo, childHi, overlap == Frustum::Overlap::Inside);
        }
    }
}

void ChunkTree::markLevel(const DrawWalk& walk, Node& node, int level, const uint32_t prefix[3]) {
    const ChildSpan span(level, walk.frustum, prefix);
    uint64_t bits[2];
    span.mask(bits);
    uint64_t revived[2];
    markChildren(node, bits, revived);
    if (level == levels - 1) {
        unlistRevived(node, revived);
        return;
    }
    prefetchChildren(node, span);
    for (int64_t j = span.first; j <= span.last; ++j) {
        const int d = span.digit(j);
        Node* child = node.links[d].child.load(std::memory_order_acquire);
        if (child == nullptr) continue;
        uint32_t childPrefix[3] = {prefix[0], prefix[1], prefix[2]};
        childPrefix[span.axis] |= uint32_t(d) << span.shift;
        markLevel(walk, *child, level + 1, childPrefix);
    }
}

void ChunkTree::unlistRevived(Node& node, const uint64_t revived[2]) {
    if ((revived[0] | revived[1]) == 0) return;
    std::lock_guard lock(idleMutex);
    for (int word = 0; word < 2; ++word) {
        for (uint64_t bits = revived[word]; bits != 0; bits &= bits - 1) {
            Chunk* chunk = node.links[word * 64 + std::countr_zero(bits)].publishedChunk();
            if (chunk != nullptr && chunk->listedIdle) unlistIdle(*chunk);
        }
    }
}
