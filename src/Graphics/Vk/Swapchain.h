#pragma once
// The chain of presentable images for the window's surface, chosen from what
// the device offers and sized to the window. A new size means a new object.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <vulkan/vulkan.h>

namespace Vk {

class Device;
class Surface;
class Semaphore;
class Fence;

class Swapchain {
public:
    Swapchain(std::shared_ptr<Device> device, std::shared_ptr<Surface> surface, int width, int height);
    ~Swapchain();
    Swapchain(const Swapchain&) = delete;
    Swapchain& operator=(const Swapchain&) = delete;

    VkSwapchainKHR inner() const { return m_swapchain; }
    VkFormat getImageFormat() const { return m_imageFormat; }
    VkExtent2D getExtent() const { return m_extent; }
    const std::vector<VkImage>& images() const { return m_images; }

    // The index of the acquired image on success or suboptimal; empty on
    // every other result (timeout, not ready, out of date, errors). The raw
    // result goes to `result` when given, so a caller can tell a busy chain
    // from one that must be rebuilt.
    std::optional<uint32_t> acquireNextImage(uint64_t timeout, Semaphore* semaphore, Fence* fence,
                                             VkResult* result = nullptr);

    static VkSurfaceFormatKHR chooseSwapSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats);
    static VkPresentModeKHR chooseSwapPresentMode(const std::vector<VkPresentModeKHR>& modes);
    static VkExtent2D chooseSwapExtent(const VkSurfaceCapabilitiesKHR& capabilities, int width, int height);
    static uint32_t chooseImageCount(const VkSurfaceCapabilitiesKHR& capabilities);

private:
    VkSwapchainKHR m_swapchain = VK_NULL_HANDLE;
    std::shared_ptr<Device> m_device;
    std::shared_ptr<Surface> m_surface;
    VkFormat m_imageFormat = VK_FORMAT_UNDEFINED;
    VkExtent2D m_extent{};
    std::vector<VkImage> m_images;
};

}  // namespace Vk
