/*
 * Hands out ranges from device-memory blocks kept in m_blocks. Each block is a MemoryBlockRecord
 * that pairs device memory with a MemoryBlock of its ranges. allocate tries the existing shared
 * blocks of the memory type first, then asks newBlock for a fresh one. placeIn takes the range and
 * updates the counters. free returns the range and releases the block once it is empty. The device
 * is reached only through the two callbacks given at construction.
 */
#include "Graphics/Vk/MemoryBlocks.h"

#include <algorithm>

namespace Vk {

struct MemoryBlockRecord {
    MemoryBlockRecord(uint32_t memoryType, VkDeviceMemory memory, uint64_t size, uint64_t granularity, bool dedicated)
        : memoryType(memoryType), memory(memory), ranges(size, granularity), dedicated(dedicated) {}
    uint32_t memoryType;
    VkDeviceMemory memory;
    MemoryBlock ranges;
    bool dedicated;
    void* mapping = nullptr;
};

MemoryBlocks::MemoryBlocks(Limits limits, AllocateMemory allocateMemory, FreeMemory freeMemory)
    : m_limits(std::move(limits)), m_allocateMemory(std::move(allocateMemory)), m_freeMemory(std::move(freeMemory)) {
    if (m_limits.granularity == 0) m_limits.granularity = 1;
}

MemoryBlocks::~MemoryBlocks() {
    for (const auto& block : m_blocks) m_freeMemory(block->memory, block->mapping);
}

uint64_t MemoryBlocks::blockSizeOf(uint32_t memoryType) const {
    if (memoryType >= m_limits.heapSizes.size() || m_limits.heapSizes[memoryType] == 0) return m_limits.blockSize;
    // A 256 MiB heap gives min(64 MiB, 32 MiB) = 32 MiB; a 4 GiB heap gives the full 64 MiB; the
    // max keeps a heap under 8 bytes from giving 0.
    return std::max<uint64_t>(1, std::min(m_limits.blockSize, m_limits.heapSizes[memoryType] / 8));
}

Allocation MemoryBlocks::allocate(uint32_t memoryType, uint64_t size, uint64_t alignment, ResourceKind kind) {
    // Reset first, so a successful call leaves None.
    m_lastFailure = AllocationFailure::None;
    const uint64_t blockSize = blockSizeOf(memoryType);
    // With 64 MiB blocks, 32 MiB still goes to a shared block, while 33 MiB gets a dedicated block
    // of exactly its size.
    if (size <= blockSize / 2) {
        for (const auto& block : m_blocks) {
            // largestFreeRange is only a quick filter; alignment or page padding can still make
            // the block refuse, and then the next one is tried.
            if (block->memoryType != memoryType || block->dedicated || block->ranges.largestFreeRange() < size)
                continue;
            Allocation allocation = placeIn(*block, size, alignment, kind);
            if (allocation.memory != VK_NULL_HANDLE) return allocation;
        }
        if (MemoryBlockRecord* block = newBlock(memoryType, blockSize, size, false))
            return placeIn(*block, size, alignment, kind);
        return {};
    }
    if (MemoryBlockRecord* block = newBlock(memoryType, size, size, true)) return placeIn(*block, size, alignment, kind);
    return {};
}

MemoryBlockRecord* MemoryBlocks::newBlock(uint32_t memoryType, uint64_t size, uint64_t smallestSize, bool dedicated) {
    if (m_deviceAllocations >= m_limits.maxAllocations) {
        m_lastFailure = AllocationFailure::CountLimit;
        return nullptr;
    }
    // A device short of memory may still give a smaller block.
    VkDeviceMemory memory = VK_NULL_HANDLE;
    // Halving stops once the half would fall below smallestSize. A dedicated block passes its own
    // size there, so it is tried once. A 64 MiB shared block for 5 MiB tries 64, 32, 16 and 8,
    // then fails since 4 < 5.
    for (;;) {
        memory = m_allocateMemory(memoryType, size);
        if (memory != VK_NULL_HANDLE) break;
        if (size / 2 < smallestSize) {
            m_lastFailure = AllocationFailure::DeviceRefused;
            return nullptr;
        }
        size /= 2;
    }
    m_blocks.push_back(std::make_unique<MemoryBlockRecord>(memoryType, memory, size, m_limits.granularity, dedicated));
    ++m_deviceAllocations;
    m_peakDeviceAllocations = std::max(m_peakDeviceAllocations, m_deviceAllocations);
    m_deviceBytes += size;
    return m_blocks.back().get();
}

Allocation MemoryBlocks::placeIn(MemoryBlockRecord& block, uint64_t size, uint64_t alignment, ResourceKind kind) {
    const std::optional<uint64_t> offset = block.ranges.allocate(size, alignment, kind);
    if (!offset) {
        // Only a fresh block can refuse here: the resource needs more than
        // its size once aligned. It goes back at once.
        if (block.ranges.empty()) {
            release(&block);
            m_lastFailure = AllocationFailure::DeviceRefused;
        }
        return {};
    }
    ++m_allocations;
    m_allocatedBytes += size;
    return Allocation{block.memory, *offset, size, block.memoryType, &block};
}

void MemoryBlocks::free(const Allocation& allocation) {
    MemoryBlockRecord* block = allocation.block;
    // An allocation without a block, or whose offset is no longer a taken range (a second free of
    // it), changes nothing.
    if (block == nullptr || !block->ranges.free(allocation.offset)) return;
    --m_allocations;
    m_allocatedBytes -= allocation.size;
    if (block->ranges.empty()) release(block);
}

void MemoryBlocks::release(MemoryBlockRecord* block) {
    const auto at = std::find_if(m_blocks.begin(), m_blocks.end(), [&](const auto& held) { return held.get() == block; });
    if (at == m_blocks.end()) return;
    // The memory and mapping are passed back before erase destroys the record holding them.
    m_freeMemory(block->memory, block->mapping);
    --m_deviceAllocations;
    m_deviceBytes -= block->ranges.size();
    m_blocks.erase(at);
}

// The mapping covers the whole block, so all allocations in it share one pointer and an
// allocation's bytes start `offset` bytes in.
void* MemoryBlocks::blockMapping(const Allocation& allocation) const {
    return allocation.block == nullptr ? nullptr : allocation.block->mapping;
}

void MemoryBlocks::setBlockMapping(const Allocation& allocation, void* mapping) {
    if (allocation.block != nullptr) allocation.block->mapping = mapping;
}

}  // namespace Vk
