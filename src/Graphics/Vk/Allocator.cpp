#include "Graphics/Vk/Allocator.h"

namespace Vk {

Allocator::Allocator(VkPhysicalDevice physicalDevice, VkDevice device) : m_device(device) {
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &m_properties);
}

std::optional<uint32_t> Allocator::findMemoryType(const VkPhysicalDeviceMemoryProperties& properties,
                                                  uint32_t typeBits, VkMemoryPropertyFlags required) {
    for (uint32_t i = 0; i < properties.memoryTypeCount && i < 32; ++i) {
        if ((typeBits & (1u << i)) == 0) continue;
        if ((properties.memoryTypes[i].propertyFlags & required) == required) return i;
    }
    return std::nullopt;
}

Allocation Allocator::allocate(const VkMemoryRequirements& requirements, uint32_t memoryType) {
    VkMemoryAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    info.allocationSize = requirements.size;
    info.memoryTypeIndex = memoryType;
    Allocation allocation;
    if (vkAllocateMemory(m_device, &info, nullptr, &allocation.memory) != VK_SUCCESS) return {};
    allocation.size = requirements.size;
    allocation.memoryType = memoryType;
    std::lock_guard lock(m_mutex);
    ++m_liveAllocations;
    m_liveBytes += allocation.size;
    return allocation;
}

Allocation Allocator::allocateForBuffer(VkBuffer buffer, VkMemoryPropertyFlags required) {
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(m_device, buffer, &requirements);
    auto type = findMemoryType(m_properties, requirements.memoryTypeBits, required);
    if (!type) return {};
    Allocation allocation = allocate(requirements, *type);
    if (allocation.memory != VK_NULL_HANDLE && vkBindBufferMemory(m_device, buffer, allocation.memory, 0) != VK_SUCCESS)
        free(allocation);
    return allocation;
}

Allocation Allocator::allocateForImage(VkImage image) {
    VkMemoryRequirements requirements;
    vkGetImageMemoryRequirements(m_device, image, &requirements);
    auto type = findMemoryType(m_properties, requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    if (!type) type = findMemoryType(m_properties, requirements.memoryTypeBits, 0);
    if (!type) return {};
    Allocation allocation = allocate(requirements, *type);
    if (allocation.memory != VK_NULL_HANDLE && vkBindImageMemory(m_device, image, allocation.memory, 0) != VK_SUCCESS)
        free(allocation);
    return allocation;
}

void Allocator::free(Allocation& allocation) {
    if (allocation.memory == VK_NULL_HANDLE) return;
    vkFreeMemory(m_device, allocation.memory, nullptr);
    {
        std::lock_guard lock(m_mutex);
        --m_liveAllocations;
        m_liveBytes -= allocation.size;
    }
    allocation = {};
}

void* Allocator::map(const Allocation& allocation) {
    void* data = nullptr;
    if (vkMapMemory(m_device, allocation.memory, 0, VK_WHOLE_SIZE, 0, &data) != VK_SUCCESS) return nullptr;
    return data;
}

void Allocator::unmap(const Allocation& allocation) { vkUnmapMemory(m_device, allocation.memory); }

uint64_t Allocator::liveAllocations() {
    std::lock_guard lock(m_mutex);
    return m_liveAllocations;
}

uint64_t Allocator::liveBytes() {
    std::lock_guard lock(m_mutex);
    return m_liveBytes;
}

}  // namespace Vk
