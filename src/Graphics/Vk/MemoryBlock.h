#pragma once
// The ranges of one block of device memory: which are taken and by what kind
// of resource, which are free. No Vulkan calls, so it is tested on its own.
//
// Linear resources (buffers) and optimal-tiling images may not share a page
// of the device's buffer-image granularity: a range placed next to one of
// the other kind starts or ends on a page of its own.
#include <cstdint>
#include <map>
#include <optional>

namespace Vk {

enum class ResourceKind : uint8_t { Linear, Optimal };

class MemoryBlock {
public:
    // `granularity` is the device's bufferImageGranularity (a power of two;
    // 0 is taken as 1).
    MemoryBlock(uint64_t size, uint64_t granularity);

    // The offset of a new range of `size` bytes aligned to `alignment` (a
    // power of two; 0 is taken as 1); none when no free range holds it. Picks
    // the smallest free range that fits.
    std::optional<uint64_t> allocate(uint64_t size, uint64_t alignment, ResourceKind kind);
    // Frees the range that starts at `offset`, joining it with free
    // neighbours. False when no taken range starts there.
    bool free(uint64_t offset);

    uint64_t size() const { return m_size; }
    bool empty() const { return m_taken == 0; }
    size_t takenRanges() const { return m_taken; }
    uint64_t takenBytes() const { return m_takenBytes; }
    uint64_t largestFreeRange() const;

private:
    struct Range {
        uint64_t size = 0;
        bool free = true;
        ResourceKind kind = ResourceKind::Linear;
    };
    using Ranges = std::map<uint64_t, Range>;  // by offset, covering the block

    // Where a range of `size` could start inside the free range `at`; none
    // when it does not fit there.
    std::optional<uint64_t> placeIn(Ranges::const_iterator at, uint64_t size, uint64_t alignment,
                                    ResourceKind kind) const;
    bool samePage(uint64_t a, uint64_t b) const { return a / m_granularity == b / m_granularity; }
    void addFree(uint64_t offset, uint64_t size);
    void forgetFree(uint64_t offset, uint64_t size);

    uint64_t m_size;
    uint64_t m_granularity;
    Ranges m_ranges;
    std::multimap<uint64_t, uint64_t> m_freeBySize;  // size to offset
    size_t m_taken = 0;
    uint64_t m_takenBytes = 0;
};

}  // namespace Vk
