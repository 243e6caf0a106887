/*
 * Chooses a physical device, creates the logical device with one queue for each distinct graphics
 * or present family, and then fetches those queues and creates a memory allocator.
 * rankPhysicalDevice rejects a device that lacks a graphics or present family, the swapchain
 * extension, any surface format or any present mode. scoreOfType turns the device type into a
 * score, and pickBest takes the highest. Format and swapchain queries read a physical device
 * together with the surface. The destructor releases the allocator, then the device, then the
 * surface and the instance.
 */
#include "Graphics/Vk/Device.h"

#include <set>

#include "Core/Format.h"
#include "Core/Log.h"
#include "Graphics/Vk/Allocator.h"
#include "Graphics/Vk/EnumNames.h"
#include "Graphics/Vk/Instance.h"
#include "Graphics/Vk/Surface.h"

namespace Vk {

// The swapchain extension is the only required device extension; it is checked per device and
// enabled at creation.
const std::vector<const char*> Device::deviceExtensions = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};

// A discrete GPU scores 1000, integrated 600, virtual 400 and CPU 200; other types are unsuitable.
// The +1 for a shared family only breaks ties within a type: integrated with a shared family (601)
// still loses to discrete without one (1000).
std::optional<int> Device::scoreOfType(VkPhysicalDeviceType type, bool sharedFamily) {
    int base;
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: base = 1000; break;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: base = 600; break;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: base = 400; break;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: base = 200; break;
    default: return std::nullopt;
    }
    return base + (sharedFamily ? 1 : 0);
}

std::optional<size_t> Device::pickBest(const std::vector<std::optional<int>>& scores) {
    std::optional<size_t> best;
    for (size_t i = 0; i < scores.size(); ++i)
        if (scores[i] && (!best || *scores[i] > *scores[*best])) best = i;
    return best;
}

Device::Device(std::shared_ptr<Instance> instance, std::shared_ptr<Surface> surface)
    : m_instance(std::move(instance)), m_surface(std::move(surface)) {
    m_physicalDevice = pickPhysicalDevice();
    // Swapchain support is queried here only for the debug log.
    Log::debug(formatString("Swapchain support details on selected device: $+", querySwapchainSupport(m_physicalDevice)));
    m_queueFamilies = findQueueFamilies(m_physicalDevice);

    // The set removes duplicates: when one family does both jobs, a single queue create info is
    // made, since Vulkan rejects the same family appearing twice.
    std::set<uint32_t> families{*m_queueFamilies.graphicsFamily, *m_queueFamilies.presentFamily};
    // The priority must outlive the loop, because each create info keeps a pointer to it until
    // vkCreateDevice.
    float priority = 1.0f;
    std::vector<VkDeviceQueueCreateInfo> queueInfos;
    for (uint32_t family : families) {
        VkDeviceQueueCreateInfo queueInfo{};
        queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
        queueInfo.queueFamilyIndex = family;
        queueInfo.queueCount = 1;
        queueInfo.pQueuePriorities = &priority;
        queueInfos.push_back(queueInfo);
    }

    // No optional device features are enabled.
    VkPhysicalDeviceFeatures features{};
    VkDeviceCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    createInfo.queueCreateInfoCount = static_cast<uint32_t>(queueInfos.size());
    createInfo.pQueueCreateInfos = queueInfos.data();
    createInfo.pEnabledFeatures = &features;
    createInfo.enabledExtensionCount = static_cast<uint32_t>(deviceExtensions.size());
    createInfo.ppEnabledExtensionNames = deviceExtensions.data();
    if (m_instance->validationEnabled()) {
        createInfo.enabledLayerCount = static_cast<uint32_t>(Instance::validationLayers.size());
        createInfo.ppEnabledLayerNames = Instance::validationLayers.data();
    }
    if (vkCreateDevice(m_physicalDevice, &createInfo, nullptr, &m_device) != VK_SUCCESS)
        crash("Failed to create logical device.");

    // Queue 0 of each family is used; when the families are the same, both wrappers hold the same
    // VkQueue.
    vkGetDeviceQueue(m_device, *m_queueFamilies.graphicsFamily, 0, &graphicsQueue.m_queue);
    vkGetDeviceQueue(m_device, *m_queueFamilies.presentFamily, 0, &presentQueue.m_queue);
    // The allocator is created last, once the device exists, and the destructor releases it first.
    m_allocator = std::make_unique<Allocator>(m_physicalDevice, m_device);
}

Device::~Device() {
    m_allocator.reset();
    vkDestroyDevice(m_device, nullptr);
    m_surface.reset();
    m_instance.reset();
}

bool Device::validationEnabled() const { return m_instance->validationEnabled(); }

VkPhysicalDevice Device::pickPhysicalDevice() const {
    Log::info("Ranking physical devices...");
    std::vector<VkPhysicalDevice> devices = m_instance->getPhysicalDevices();
    std::vector<std::optional<int>> scores;
    for (VkPhysicalDevice device : devices) {
        VkPhysicalDeviceProperties properties;
        vkGetPhysicalDeviceProperties(device, &properties);
        std::optional<int> score = rankPhysicalDevice(device);
        if (score)
            Log::info(formatString("$+ -> $+", properties.deviceName, *score));
        else
            Log::info(formatString("$+ -> unsuitable", properties.deviceName));
        scores.push_back(score);
    }
    std::optional<size_t> best = pickBest(scores);
    // A device that is not suitable scores as empty, so this crash is reached when no device
    // passes every check.
    if (!best) crash("Failed to find any suitable GPU!");
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(devices[*best], &properties);
    Log::info(formatString("Using device '$+'", properties.deviceName));
    return devices[*best];
}

std::optional<int> Device::rankPhysicalDevice(VkPhysicalDevice device) const {
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(device, &properties);
    QueueFamilies families = findQueueFamilies(device);
    // The checks run in order and the first failure returns empty: queue families, then
    // extensions, then surface formats and present modes.
    if (!families.graphicsFamily || !families.presentFamily) return std::nullopt;
    if (!areDeviceExtensionsSupported(device)) return std::nullopt;
    SwapchainSupportDetails support = querySwapchainSupport(device);
    if (support.formats.empty() || support.presentModes.empty()) return std::nullopt;
    return scoreOfType(properties.deviceType, *families.graphicsFamily == *families.presentFamily);
}

Device::QueueFamilies Device::findQueueFamilies(VkPhysicalDevice device) const {
    uint32_t count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(device, &count, nullptr);
    std::vector<VkQueueFamilyProperties> properties(count);
    vkGetPhysicalDeviceQueueFamilyProperties(device, &count, properties.data());

    auto canPresent = [&](uint32_t family) {
        VkBool32 supported = VK_FALSE;
        vkGetPhysicalDeviceSurfaceSupportKHR(device, family, m_surface->inner(), &supported);
        return supported == VK_TRUE;
    };
    QueueFamilies families;
    for (uint32_t i = 0; i < count; ++i) {
        // The first pass prefers a single family that can both draw and present, and returns at
        // the first one found.
        if ((properties[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) && canPresent(i)) {
            families.graphicsFamily = i;
            families.presentFamily = i;
            return families;
        }
    }
    // Otherwise the last family of each kind wins, and either may stay empty. For example, family
    // 0 graphics-only and family 1 present-only give graphics 0 and present 1.
    for (uint32_t i = 0; i < count; ++i) {
        if (properties[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) families.graphicsFamily = i;
        if (canPresent(i)) families.presentFamily = i;
    }
    return families;
}

bool Device::areDeviceExtensionsSupported(VkPhysicalDevice device) const {
    uint32_t count = 0;
    vkEnumerateDeviceExtensionProperties(device, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> available(count);
    vkEnumerateDeviceExtensionProperties(device, nullptr, &count, available.data());
    std::set<std::string> required(deviceExtensions.begin(), deviceExtensions.end());
    // Every available name is erased from the required set, so whatever remains is missing.
    // std::string is needed because extensionName is a character array.
    for (const auto& extension : available) required.erase(extension.extensionName);
    return required.empty();
}

Device::SwapchainSupportDetails Device::querySwapchainSupport(VkPhysicalDevice device) const {
    SwapchainSupportDetails details;
    VkSurfaceKHR surface = m_surface->inner();
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device, surface, &details.capabilities);
    uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(device, surface, &count, nullptr);
    details.formats.resize(count);
    vkGetPhysicalDeviceSurfaceFormatsKHR(device, surface, &count, details.formats.data());
    // Each list is resized again after the second call, because the driver may report fewer
    // entries than the first call did.
    details.formats.resize(count);
    count = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(device, surface, &count, nullptr);
    details.presentModes.resize(count);
    vkGetPhysicalDeviceSurfacePresentModesKHR(device, surface, &count, details.presentModes.data());
    details.presentModes.resize(count);
    return details;
}

VkFormat Device::findDepthFormat() const {
    // Candidates are listed in order of preference: pure 32-bit depth first, then the formats that
    // also carry stencil.
    return findSupportedFormat({VK_FORMAT_D32_SFLOAT, VK_FORMAT_D32_SFLOAT_S8_UINT, VK_FORMAT_D24_UNORM_S8_UINT},
                               VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT);
}

VkFormat Device::findSupportedFormat(const std::vector<VkFormat>& candidates, VkImageTiling tiling,
                                     VkFormatFeatureFlags features) const {
    for (VkFormat format : candidates) {
        VkFormatProperties properties;
        vkGetPhysicalDeviceFormatProperties(m_physicalDevice, format, &properties);
        // A candidate matches only if it supports every requested feature bit for the given
        // tiling; any tiling other than linear or optimal never matches, which leads to the crash.
        if (tiling == VK_IMAGE_TILING_LINEAR && (properties.linearTilingFeatures & features) == features) return format;
        if (tiling == VK_IMAGE_TILING_OPTIMAL && (properties.optimalTilingFeatures & features) == features)
            return format;
    }
    crash("Failed to find supported image format!");
}

// Blocks until every queue of the device has finished its work.
void Device::waitIdle() const { vkDeviceWaitIdle(m_device); }

// Formats the surface formats and present modes as an indented list for the constructor's debug
// log.
std::ostream& operator<<(std::ostream& out, const Device::SwapchainSupportDetails& details) {
    out << "SwapchainSupportDetails:" << std::endl;
    out << "  Surface formats:" << std::endl;
    for (const auto& format : details.formats)
        out << "    - format=" << formatName(format.format) << " colorSpace=" << colorSpaceName(format.colorSpace)
            << std::endl;
    out << "  Present modes:" << std::endl;
    for (VkPresentModeKHR mode : details.presentModes) out << "    - " << presentModeName(mode) << std::endl;
    return out;
}

}  // namespace Vk
