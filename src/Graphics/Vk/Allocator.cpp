/*
 * Implements Allocator on top of MemoryBlocks. The constructor reads the device's memory
 * properties and limits, then gives MemoryBlocks per-type heap sizes, the granularity, a block
 * count limit, and callbacks that allocate and free VkDeviceMemory. allocateForBuffer and
 * allocateForImage pick a memory type, take a range under the mutex and bind it; on a failed bind
 * they return the range. map maps a whole block once and caches the pointer in MemoryBlocks. All
 * counters are read under the same mutex that allocate and free hold.
 */
#include "Graphics/Vk/Allocator.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "Core/Format.h"
#include "Core/Log.h"

namespace Vk {

Allocator::Allocator(VkPhysicalDevice physicalDevice, VkDevice device) : m_device(device) {
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &m_properties);
    VkPhysicalDeviceProperties deviceProperties;
    vkGetPhysicalDeviceProperties(physicalDevice, &deviceProperties);
    // The environment variable can only lower the device's limit (see allocationLimitOf).
    m_allocationLimit = allocationLimitOf(deviceProperties.limits.maxMemoryAllocationCount,
                                          std::getenv("KETTLEBRIM_GPU_ALLOCATION_LIMIT"));
    MemoryBlocks::Limits limits;
    // bufferImageGranularity is the spacing Vulkan requires between linear and optimal resources
    // placed in the same memory.
    limits.granularity = deviceProperties.limits.bufferImageGranularity;
    limits.maxAllocations = m_allocationLimit;
    for (uint32_t i = 0; i < m_properties.memoryTypeCount && i < VK_MAX_MEMORY_TYPES; ++i) {
        const uint32_t heap = m_properties.memoryTypes[i].heapIndex;
        // heapSizes is indexed by memory type, not by heap; a type whose heap index is out of
        // range gets size 0.
        limits.heapSizes.push_back(heap < m_properties.memoryHeapCount ? m_properties.memoryHeaps[heap].size : 0);
    }
    // Returns a null handle on failure instead of crashing, so that allocate can log the reason
    // and return a null Allocation.
    auto allocateMemory = [this](uint32_t memoryType, uint64_t size) {
        VkMemoryAllocateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        info.allocationSize = size;
        info.memoryTypeIndex = memoryType;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        if (vkAllocateMemory(m_device, &info, nullptr, &memory) != VK_SUCCESS) return VkDeviceMemory(VK_NULL_HANDLE);
        return memory;
    };
    // A block that was mapped is unmapped before its memory is freed.
    auto freeMemory = [this](VkDeviceMemory memory, void* mapping) {
        if (mapping != nullptr) vkUnmapMemory(m_device, memory);
        vkFreeMemory(m_device, memory, nullptr);
    };
    m_blocks.emplace(std::move(limits), allocateMemory, freeMemory);
}

uint32_t Allocator::allocationLimitOf(uint32_t deviceLimit, const char* override) {
    if (override == nullptr) return deviceLimit;
    uint32_t value = 0;
    const char* end = override + std::strlen(override);
    // Parses the whole string as a decimal. With a device limit of 4096: "100" gives 100, "5000"
    // gives 4096, and "0", "abc" or "100x" give 4096.
    const auto [stop, error] = std::from_chars(override, end, value);
    if (error != std::errc() || stop != end || value == 0) return deviceLimit;
    return std::min(deviceLimit, value);
}

std::optional<uint32_t> Allocator::findMemoryType(const VkPhysicalDeviceMemoryProperties& properties,
                                                  uint32_t typeBits, VkMemoryPropertyFlags required) {
    // typeBits has 32 bits, hence the cap next to memoryTypeCount.
    for (uint32_t i = 0; i < properties.memoryTypeCount && i < 32; ++i) {
        if ((typeBits & (1u << i)) == 0) continue;
        // Types are tried in the device's order, and the first one holding every required flag
        // wins. A `required` of 0 matches the first allowed type.
        if ((properties.memoryTypes[i].propertyFlags & required) == required) return i;
    }
    return std::nullopt;
}

Allocation Allocator::allocate(const VkMemoryRequirements& requirements, uint32_t memoryType, ResourceKind kind) {
    std::lock_guard lock(m_mutex);
    // MemoryBlocks returns null memory on failure, and lastFailure then tells a count-limit
    // failure from a refusal by Vulkan.
    Allocation allocation = m_blocks->allocate(memoryType, requirements.size, requirements.alignment, kind);
    if (allocation.memory != VK_NULL_HANDLE) return allocation;
    const char* why = m_blocks->lastFailure() == AllocationFailure::CountLimit
                          ? "every one of the device's allocations is in use"
                          : "the device refused the memory";
    Log::warn(formatString("GPU memory allocation failed: $+ bytes of memory type $+, $+ ($+ of $+ allocations, $+ "
                           "bytes held)",
                           requirements.size, memoryType, why, m_blocks->deviceAllocations(), m_allocationLimit,
                           m_blocks->deviceBytes()));
    return {};
}

Allocation Allocator::allocateForBuffer(VkBuffer buffer, VkMemoryPropertyFlags required) {
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(m_device, buffer, &requirements);
    auto type = findMemoryType(m_properties, requirements.memoryTypeBits, required);
    if (!type) return {};
    // Buffers are always Linear resources.
    Allocation allocation = allocate(requirements, *type, ResourceKind::Linear);
    if (allocation.memory != VK_NULL_HANDLE &&
        vkBindBufferMemory(m_device, buffer, allocation.memory, allocation.offset) != VK_SUCCESS)
        free(allocation);
    return allocation;
}

Allocation Allocator::allocateForImage(VkImage image, VkImageTiling tiling) {
    VkMemoryRequirements requirements;
    vkGetImageMemoryRequirements(m_device, image, &requirements);
    // Device-local memory is preferred; when no allowed type has it, any allowed type is taken.
    auto type = findMemoryType(m_properties, requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    if (!type) type = findMemoryType(m_properties, requirements.memoryTypeBits, 0);
    if (!type) return {};
    // The tiling decides the resource kind, so optimal images are kept apart from linear data by
    // the granularity.
    const ResourceKind kind = tiling == VK_IMAGE_TILING_LINEAR ? ResourceKind::Linear : ResourceKind::Optimal;
    Allocation allocation = allocate(requirements, *type, kind);
    if (allocation.memory != VK_NULL_HANDLE &&
        vkBindImageMemory(m_device, image, allocation.memory, allocation.offset) != VK_SUCCESS)
        free(allocation);
    return allocation;
}

void Allocator::free(Allocation& allocation) {
    // A null allocation is ignored. Since free empties the Allocation, freeing it a second time
    // returns here.
    if (allocation.memory == VK_NULL_HANDLE) return;
    {
        std::lock_guard lock(m_mutex);
        m_blocks->free(allocation);
    }
    // The caller's handle is emptied after the lock is released.
    allocation = {};
}

void* Allocator::map(const Allocation& allocation) {
    if (allocation.memory == VK_NULL_HANDLE) return nullptr;
    std::lock_guard lock(m_mutex);
    void* block = m_blocks->blockMapping(allocation);
    if (block == nullptr) {
        // The whole block is mapped from offset 0, once. Later calls reuse the cached pointer and
        // add their own offset, so offset 256 in a block mapped at B gives B + 256.
        if (vkMapMemory(m_device, allocation.memory, 0, VK_WHOLE_SIZE, 0, &block) != VK_SUCCESS) return nullptr;
        m_blocks->setBlockMapping(allocation, block);
    }
    return static_cast<char*>(block) + allocation.offset;
}

uint64_t Allocator::liveBytes() {
    // The counters change under allocate and free from other threads, so reads take the same lock.
    std::lock_guard lock(m_mutex);
    return m_blocks->deviceBytes();
}

uint64_t Allocator::liveAllocations() {
    std::lock_guard lock(m_mutex);
    return m_blocks->deviceAllocations();
}

uint64_t Allocator::peakAllocations() {
    std::lock_guard lock(m_mutex);
    return m_blocks->peakDeviceAllocations();
}

uint64_t Allocator::allocatedBytes() {
    std::lock_guard lock(m_mutex);
    return m_blocks->allocatedBytes();
}

uint64_t Allocator::allocations() {
    std::lock_guard lock(m_mutex);
    return m_blocks->allocations();
}

}  // namespace Vk
