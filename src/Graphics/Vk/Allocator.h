#pragma once
// The device's memory allocator: buffers and images take ranges of large
// blocks of device memory (MemoryBlocks), chosen by memory type. Buffers take
// the first type that holds every required property; images prefer
// device-local memory. A host-visible block is mapped once, when a resource
// in it first asks, and stays mapped until the block goes back. The device's
// maxMemoryAllocationCount (or the lower KETTLEBRIM_GPU_ALLOCATION_LIMIT, for
// tests) bounds the blocks alive at once. Safe to call from any thread: the
// mutex guards the blocks.
#include <cstdint>
#include <mutex>
#include <optional>

#include <vulkan/vulkan.h>

#include "Graphics/Vk/MemoryBlocks.h"

namespace Vk {

class Allocator {
public:
    Allocator(VkPhysicalDevice physicalDevice, VkDevice device);
    Allocator(const Allocator&) = delete;
    Allocator& operator=(const Allocator&) = delete;

    // Null memory when no memory type fits, the allocation count limit is
    // reached or Vulkan refuses the memory; the reason is logged.
    Allocation allocateForBuffer(VkBuffer buffer, VkMemoryPropertyFlags required);
    Allocation allocateForImage(VkImage image, VkImageTiling tiling);
    void free(Allocation& allocation);
    // The host address of a host-visible allocation; null when mapping its
    // block fails.
    void* map(const Allocation& allocation);

    // The device memory held (whole blocks), and the count of blocks now and
    // at most so far.
    uint64_t liveBytes();
    uint64_t liveAllocations();
    uint64_t peakAllocations();
    // The bytes and count of the buffers' and images' ranges.
    uint64_t allocatedBytes();
    uint64_t allocations();
    // The most blocks this allocator keeps alive at once.
    uint32_t allocationLimit() const { return m_allocationLimit; }

    // The first memory type allowed by typeBits whose properties hold every
    // required flag.
    static std::optional<uint32_t> findMemoryType(const VkPhysicalDeviceMemoryProperties& properties,
                                                  uint32_t typeBits, VkMemoryPropertyFlags required);
    // The device's count limit, lowered to a positive `override` (from the
    // environment) when one is given and smaller.
    static uint32_t allocationLimitOf(uint32_t deviceLimit, const char* override);

private:
    Allocation allocate(const VkMemoryRequirements& requirements, uint32_t memoryType, ResourceKind kind);

    VkDevice m_device;
    VkPhysicalDeviceMemoryProperties m_properties{};
    uint32_t m_allocationLimit = 0;
    std::mutex m_mutex;
    std::optional<MemoryBlocks> m_blocks;
};

}  // namespace Vk
