#pragma once
// Device memory handed out from large blocks, per memory type: a resource
// takes a range of a block; a block comes from the device when none has
// room, and goes back when its last range is freed. A resource larger than
// half a block gets a block of its own. The number of blocks never exceeds
// the device's allocation count limit.
//
// No Vulkan calls: the device's side (allocating and freeing a block) is
// passed in, so this is tested on its own. Not thread-safe; the Allocator
// serialises its calls.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <vulkan/vulkan.h>

#include "Graphics/Vk/MemoryBlock.h"

namespace Vk {

struct MemoryBlockRecord;

// The memory of one buffer or image: `size` bytes at `offset` in `memory`.
struct Allocation {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t memoryType = 0;
    MemoryBlockRecord* block = nullptr;
};

enum class AllocationFailure : uint8_t { None, CountLimit, DeviceRefused };

class MemoryBlocks {
public:
    static constexpr uint64_t defaultBlockSize = 64ull << 20;

    struct Limits {
        uint64_t blockSize = defaultBlockSize;
        // The device's bufferImageGranularity.
        uint64_t granularity = 1;
        // The most blocks alive at once (the device's maxMemoryAllocationCount).
        uint32_t maxAllocations = UINT32_MAX;
        // The size of the heap of each memory type: a block is at most an
        // eighth of it. Types past the end take the full block size.
        std::vector<uint64_t> heapSizes;
    };
    // Gets `size` bytes of `memoryType` from the device; null when refused.
    using AllocateMemory = std::function<VkDeviceMemory(uint32_t memoryType, uint64_t size)>;
    // Gives a block back; `mapping` is its host mapping, null when unmapped.
    using FreeMemory = std::function<void(VkDeviceMemory memory, void* mapping)>;

    MemoryBlocks(Limits limits, AllocateMemory allocateMemory, FreeMemory freeMemory);
    // Gives back every block still held.
    ~MemoryBlocks();
    MemoryBlocks(const MemoryBlocks&) = delete;
    MemoryBlocks& operator=(const MemoryBlocks&) = delete;

    // A range of `size` bytes aligned to `alignment`; null memory on
    // failure, and lastFailure() tells why.
    Allocation allocate(uint32_t memoryType, uint64_t size, uint64_t alignment, ResourceKind kind);
    // Frees the range; the block goes back to the device once it is empty.
    void free(const Allocation& allocation);
    AllocationFailure lastFailure() const { return m_lastFailure; }

    // The host mapping of an allocation's whole block, null until set.
    void* blockMapping(const Allocation& allocation) const;
    void setBlockMapping(const Allocation& allocation, void* mapping);

    // The size of a new shared block of the type.
    uint64_t blockSizeOf(uint32_t memoryType) const;

    uint32_t deviceAllocations() const { return m_deviceAllocations; }
    uint32_t peakDeviceAllocations() const { return m_peakDeviceAllocations; }
    uint64_t deviceBytes() const { return m_deviceBytes; }
    uint64_t allocations() const { return m_allocations; }
    uint64_t allocatedBytes() const { return m_allocatedBytes; }

private:
    MemoryBlockRecord* newBlock(uint32_t memoryType, uint64_t size, uint64_t smallestSize, bool dedicated);
    Allocation placeIn(MemoryBlockRecord& block, uint64_t size, uint64_t alignment, ResourceKind kind);
    void release(MemoryBlockRecord* block);

    Limits m_limits;
    AllocateMemory m_allocateMemory;
    FreeMemory m_freeMemory;
    std::vector<std::unique_ptr<MemoryBlockRecord>> m_blocks;
    AllocationFailure m_lastFailure = AllocationFailure::None;
    uint32_t m_deviceAllocations = 0;
    uint32_t m_peakDeviceAllocations = 0;
    uint64_t m_deviceBytes = 0;
    uint64_t m_allocations = 0;
    uint64_t m_allocatedBytes = 0;
};

}  // namespace Vk
