#pragma once
// The chosen physical device, the logical device with its graphics and
// present queues, the memory allocator, and the format and surface queries
// the renderer needs.
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <vulkan/vulkan.h>

namespace Vk {

class Instance;
class Surface;
class Allocator;

class Device {
public:
    struct QueueFamilies {
        std::optional<uint32_t> graphicsFamily;
        std::optional<uint32_t> presentFamily;
    };

    struct SwapchainSupportDetails {
        VkSurfaceCapabilitiesKHR capabilities{};
        std::vector<VkSurfaceFormatKHR> formats;
        std::vector<VkPresentModeKHR> presentModes;
    };

    class Queue {
    public:
        VkQueue inner() const { return m_queue; }

    private:
        friend class Device;
        VkQueue m_queue = VK_NULL_HANDLE;
    };

    Device(std::shared_ptr<Instance> instance, std::shared_ptr<Surface> surface);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    VkDevice inner() const { return m_device; }
    VkPhysicalDevice getPhysicalDevice() const { return m_physicalDevice; }
    Allocator& getAllocator() const { return *m_allocator; }
    QueueFamilies getQueueFamilies() const { return m_queueFamilies; }
    SwapchainSupportDetails getSwapchainSupportDetails() const { return querySwapchainSupport(m_physicalDevice); }
    // True when the instance runs the validation layer.
    bool validationEnabled() const;

    VkFormat findDepthFormat() const;
    VkFormat findSupportedFormat(const std::vector<VkFormat>& candidates, VkImageTiling tiling,
                                 VkFormatFeatureFlags features) const;
    void waitIdle() const;

    VkPhysicalDevice pickPhysicalDevice() const;
    std::optional<int> rankPhysicalDevice(VkPhysicalDevice device) const;
    QueueFamilies findQueueFamilies(VkPhysicalDevice device) const;
    bool areDeviceExtensionsSupported(VkPhysicalDevice device) const;
    SwapchainSupportDetails querySwapchainSupport(VkPhysicalDevice device) const;

    static const std::vector<const char*> deviceExtensions;

    // The score of a device that has everything the renderer needs, by its
    // type; a discrete GPU always outranks the others. No score for types
    // that are never used.
    static std::optional<int> scoreOfType(VkPhysicalDeviceType type, bool sharedFamily);
    // The index of the first entry with the highest score; none when every
    // entry is unsuitable.
    static std::optional<size_t> pickBest(const std::vector<std::optional<int>>& scores);

    Queue graphicsQueue;
    Queue presentQueue;

private:
    VkDevice m_device = VK_NULL_HANDLE;
    std::shared_ptr<Instance> m_instance;
    std::shared_ptr<Surface> m_surface;
    VkPhysicalDevice m_physicalDevice = VK_NULL_HANDLE;
    QueueFamilies m_queueFamilies;
    std::unique_ptr<Allocator> m_allocator;
};

std::ostream& operator<<(std::ostream& out, const Device::SwapchainSupportDetails& details);

}  // namespace Vk
