/*
 * Creates a swap chain from the device's support details: static choosers pick the format, present
 * mode, extent and image count, and the constructor builds the chain and fetches its images. The
 * destructor destroys the chain before dropping its surface and device references.
 */
#include "Graphics/Vk/Swapchain.h"

#include <algorithm>
#include <cstdint>

#include "Core/Log.h"
#include "Graphics/Vk/Command.h"
#include "Graphics/Vk/Device.h"
#include "Graphics/Vk/Surface.h"

namespace Vk {

// Prefers BGRA8 sRGB in the non-linear sRGB colour space, else takes the first offered format, so
// the list must not be empty.
VkSurfaceFormatKHR Swapchain::chooseSwapSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats) {
    for (const auto& format : formats)
        if (format.format == VK_FORMAT_B8G8R8A8_SRGB && format.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR)
            return format;
    return formats.front();
}

VkPresentModeKHR Swapchain::chooseSwapPresentMode(const std::vector<VkPresentModeKHR>& modes) {
    for (VkPresentModeKHR mode : modes)
        if (mode == VK_PRESENT_MODE_MAILBOX_KHR) return mode;
    // FIFO is the fallback because every presenting surface must support it.
    return VK_PRESENT_MODE_FIFO_KHR;
}

VkExtent2D Swapchain::chooseSwapExtent(const VkSurfaceCapabilitiesKHR& capabilities, int width, int height) {
    // A current width of UINT32_MAX means the surface lets the chain choose its size; any other
    // value must be used as given.
    if (capabilities.currentExtent.width != UINT32_MAX) return capabilities.currentExtent;
    auto clampTo = [](int value, uint32_t low, uint32_t high) {
        // Negative sizes become 0 before clamping: width 5000 with limits 1 to 4096 gives 4096,
        // and -3 with minimum 1 gives 1.
        uint32_t v = value < 0 ? 0u : static_cast<uint32_t>(value);
        if (v < low) return low;
        return std::min(v, high);
    };
    return {clampTo(width, capabilities.minImageExtent.width, capabilities.maxImageExtent.width),
            clampTo(height, capabilities.minImageExtent.height, capabilities.maxImageExtent.height)};
}

uint32_t Swapchain::chooseImageCount(const VkSurfaceCapabilitiesKHR& capabilities) {
    // One above the minimum, capped by the maximum unless it is 0, meaning no limit: min 2, max 0
    // gives 3; min 3, max 3 gives 3.
    uint32_t count = capabilities.minImageCount + 1;
    if (capabilities.maxImageCount != 0 && capabilities.maxImageCount < count) count = capabilities.maxImageCount;
    return count;
}

Swapchain::Swapchain(std::shared_ptr<Device> device, std::shared_ptr<Surface> surface, int width, int height)
    : m_device(std::move(device)), m_surface(std::move(surface)) {
    Device::SwapchainSupportDetails support = m_device->getSwapchainSupportDetails();
    Device::QueueFamilies families = m_device->getQueueFamilies();
    if (support.formats.empty()) crash("Failed to create the swap chain!");
    VkSurfaceFormatKHR surfaceFormat = chooseSwapSurfaceFormat(support.formats);
    VkPresentModeKHR presentMode = chooseSwapPresentMode(support.presentModes);
    VkExtent2D extent = chooseSwapExtent(support.capabilities, width, height);

    VkSwapchainCreateInfoKHR createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    createInfo.surface = m_surface->inner();
    createInfo.minImageCount = chooseImageCount(support.capabilities);
    createInfo.imageFormat = surfaceFormat.format;
    createInfo.imageColorSpace = surfaceFormat.colorSpace;
    createInfo.imageExtent = extent;
    createInfo.imageArrayLayers = 1;
    createInfo.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    // Both optionals are dereferenced, so both families must have been found; distinct families
    // share the images concurrently, while one family keeps exclusive ownership with no index
    // list.
    uint32_t familyIndices[] = {*families.graphicsFamily, *families.presentFamily};
    if (families.graphicsFamily != families.presentFamily) {
        createInfo.imageSharingMode = VK_SHARING_MODE_CONCURRENT;
        createInfo.queueFamilyIndexCount = 2;
        createInfo.pQueueFamilyIndices = familyIndices;
    } else {
        createInfo.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    }
    createInfo.preTransform = support.capabilities.currentTransform;
    createInfo.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    createInfo.presentMode = presentMode;
    createInfo.clipped = VK_TRUE;
    createInfo.oldSwapchain = VK_NULL_HANDLE;
    if (vkCreateSwapchainKHR(m_device->inner(), &createInfo, nullptr, &m_swapchain) != VK_SUCCESS)
        crash("Failed to create the swap chain!");

    uint32_t count = 0;
    // Count first, then handles; the driver may make more images than requested, and the second
    // resize trims to the count actually written.
    vkGetSwapchainImagesKHR(m_device->inner(), m_swapchain, &count, nullptr);
    m_images.resize(count);
    vkGetSwapchainImagesKHR(m_device->inner(), m_swapchain, &count, m_images.data());
    m_images.resize(count);
    m_imageFormat = surfaceFormat.format;
    m_extent = extent;
}

Swapchain::~Swapchain() {
    vkDestroySwapchainKHR(m_device->inner(), m_swapchain, nullptr);
    m_images.clear();
    m_surface.reset();
    m_device.reset();
}

std::optional<uint32_t> Swapchain::acquireNextImage(uint64_t timeout, Semaphore* semaphore, Fence* fence,
                                                    VkResult* resultOut) {
    uint32_t index = 0;
    VkResult result = vkAcquireNextImageKHR(m_device->inner(), m_swapchain, timeout,
                                            semaphore ? semaphore->inner() : VK_NULL_HANDLE,
                                            fence ? fence->inner() : VK_NULL_HANDLE, &index);
    if (resultOut) *resultOut = result;
    // Suboptimal still yields a usable image, so it counts as success.
    if (result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR) return index;
    return std::nullopt;
}

}  // namespace Vk
