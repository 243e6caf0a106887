#pragma once
// The device's memory allocator: one VkDeviceMemory per buffer or image,
// chosen by memory type. Buffers take the first type that holds every
// required property; images prefer device-local memory. Host-visible
// allocations can be mapped once for their whole life. Safe to call from any
// thread: the type table is read-only after construction and Vulkan's own
// allocation calls are thread-safe; the mutex guards the live counters.
#include <cstdint>
#include <mutex>
#include <optional>

#include <vulkan/vulkan.h>

namespace Vk {

struct Allocation {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    uint32_t memoryType = 0;
};

class Allocator {
public:
    Allocator(VkPhysicalDevice physicalDevice, VkDevice device);
    Allocator(const Allocator&) = delete;
    Allocator& operator=(const Allocator&) = delete;

    // Null memory when no memory type fits or Vulkan refuses the allocation.
    Allocation allocateForBuffer(VkBuffer buffer, VkMemoryPropertyFlags required);
    Allocation allocateForImage(VkImage image);
    void free(Allocation& allocation);
    // Maps a whole host-visible allocation; null when that fails.
    void* map(const Allocation& allocation);
    void unmap(const Allocation& allocation);

    uint64_t liveAllocations();
    uint64_t liveBytes();

    // The first memory type allowed by typeBits whose properties hold every
    // required flag.
    static std::optional<uint32_t> findMemoryType(const VkPhysicalDeviceMemoryProperties& properties,
                                                  uint32_t typeBits, VkMemoryPropertyFlags required);

private:
    Allocation allocate(const VkMemoryRequirements& requirements, uint32_t memoryType);

    VkDevice m_device;
    VkPhysicalDeviceMemoryProperties m_properties{};
    std::mutex m_mutex;
    uint64_t m_liveAllocations = 0;
    uint64_t m_liveBytes = 0;
};

}  // namespace Vk
