/*
 * Tracks one block's ranges in two maps. m_ranges is keyed by offset and covers the block with
 * taken and free ranges; m_freeBySize indexes only the free ones by size. allocate takes the
 * smallest free range that holds the aligned request and splits it into a leading free piece, the
 * taken range and a trailing free piece. free joins a taken range with its free neighbours, so no
 * two free ranges are adjacent. addFree and forgetFree keep both maps in step.
 */
#include "Graphics/Vk/MemoryBlock.h"

namespace Vk {

namespace {
// Rounds up with a mask, so alignment must be a power of two: alignUp(13, 8) = 20 & ~7 = 16.
uint64_t alignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }
}  // namespace

MemoryBlock::MemoryBlock(uint64_t size, uint64_t granularity)
    : m_size(size), m_granularity(granularity == 0 ? 1 : granularity) {
    if (size > 0) addFree(0, size);
}

std::optional<uint64_t> MemoryBlock::placeIn(Ranges::const_iterator at, uint64_t size, uint64_t alignment,
                                             ResourceKind kind) const {
    const uint64_t start = at->first, end = at->first + at->second.size;
    uint64_t offset = alignUp(start, alignment);
    if (at != m_ranges.begin()) {
        const auto before = std::prev(at);
        const uint64_t beforeEnd = before->first + before->second.size;
        // With granularity 1024, a taken Optimal range ending at 1000 and a Linear one starting at
        // alignUp(1000, 16) = 1008 share page 0 (bytes 999 and 1008), so the start moves to 1024.
        if (!before->second.free && before->second.kind != kind && samePage(beforeEnd - 1, offset)) {
            offset = alignUp(alignUp(offset, m_granularity), alignment);
        }
    }
    // Compared by subtraction so offset + size cannot overflow.
    if (offset > end || size > end - offset) return std::nullopt;
    const auto after = std::next(at);
    // A neighbour of the other kind after the range cannot be moved, so a shared page there makes
    // this free range unusable.
    if (after != m_ranges.end() && !after->second.free && after->second.kind != kind &&
        samePage(offset + size - 1, after->first))
        return std::nullopt;
    return offset;
}

std::optional<uint64_t> MemoryBlock::allocate(uint64_t size, uint64_t alignment, ResourceKind kind) {
    if (size == 0) return std::nullopt;
    if (alignment == 0) alignment = 1;
    // lower_bound skips free ranges that are too small; larger ones are still tried when alignment
    // or page padding makes a smaller one refuse.
    for (auto candidate = m_freeBySize.lower_bound(size); candidate != m_freeBySize.end(); ++candidate) {
        const auto at = m_ranges.find(candidate->second);
        const std::optional<uint64_t> offset = placeIn(at, size, alignment, kind);
        if (!offset) continue;
        const uint64_t start = at->first, end = at->first + at->second.size;
        forgetFree(start, end - start);
        if (*offset > start) addFree(start, *offset - start);
        m_ranges[*offset] = Range{size, false, kind};
        if (*offset + size < end) addFree(*offset + size, end - (*offset + size));
        ++m_taken;
        m_takenBytes += size;
        return offset;
    }
    return std::nullopt;
}

bool MemoryBlock::free(uint64_t offset) {
    const auto at = m_ranges.find(offset);
    if (at == m_ranges.end() || at->second.free) return false;
    uint64_t start = offset, size = at->second.size;
    --m_taken;
    m_takenBytes -= size;
    if (at != m_ranges.begin()) {
        const auto before = std::prev(at);
        if (before->second.free) {
            start = before->first;
            size += before->second.size;
            forgetFree(before->first, before->second.size);
        }
    }
    // Example: free [0,64), taken [64,128), free [128,256); free(64) drops both neighbours and
    // adds one free range of 256 at 0.
    const auto after = std::next(m_ranges.find(offset));
    if (after != m_ranges.end() && after->second.free) {
        size += after->second.size;
        forgetFree(after->first, after->second.size);
    }
    m_ranges.erase(offset);
    addFree(start, size);
    return true;
}

uint64_t MemoryBlock::largestFreeRange() const { return m_freeBySize.empty() ? 0 : m_freeBySize.rbegin()->first; }

void MemoryBlock::addFree(uint64_t offset, uint64_t size) {
    m_ranges[offset] = Range{size, true, ResourceKind::Linear};
    m_freeBySize.emplace(size, offset);
}

void MemoryBlock::forgetFree(uint64_t offset, uint64_t size) {
    auto [first, last] = m_freeBySize.equal_range(size);
    // Several free ranges may share a size, so the one at this offset is searched among them.
    for (auto it = first; it != last; ++it) {
        if (it->second == offset) {
            m_freeBySize.erase(it);
            break;
        }
    }
    m_ranges.erase(offset);
}

}  // namespace Vk
