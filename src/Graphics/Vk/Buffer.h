#pragma once
// GPU memory: buffers and images allocated through the device's allocator,
// image views, and plain device memory.
#include <cstdint>
#include <memory>

#include <vulkan/vulkan.h>

#include "Graphics/Vk/Allocator.h"

namespace Vk {

class Device;

class Buffer {
public:
    // Host-visible buffers are mapped at once and stay mapped.
    Buffer(std::shared_ptr<Device> device, uint64_t size, uint32_t usage, uint32_t memoryProperties,
           VkSharingMode sharingMode);
    ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    VkBuffer inner() const { return m_buffer; }
    uint64_t getSize() const { return m_size; }
    // The mapped memory; crashes for a buffer that is not mapped.
    void* hostdata() const;

private:
    std::shared_ptr<Device> m_device;
    VkBuffer m_buffer = VK_NULL_HANDLE;
    uint64_t m_size;
    Allocation m_allocation;
    void* m_hostdata = nullptr;
};

class Image {
public:
    // `memoryProperties` is accepted for symmetry with buffers: images always
    // take device-local memory where the device has it.
    Image(std::shared_ptr<Device> device, VkImageType type, uint32_t width, uint32_t height, VkFormat format,
          uint32_t usage, uint32_t memoryProperties, uint32_t arrayLayers, uint32_t flags, VkImageTiling tiling,
          VkSharingMode sharingMode);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    VkImage inner() const { return m_image; }
    VkFormat getFormat() const { return m_format; }

private:
    std::shared_ptr<Device> m_device;
    VkImage m_image = VK_NULL_HANDLE;
    VkFormat m_format;
    Allocation m_allocation;
};

class ImageView {
public:
    // A 2D colour view of a swapchain image.
    ImageView(std::shared_ptr<Device> device, VkImage image, VkFormat format);
    // A view of a whole image in its own format; keeps the image alive.
    ImageView(std::shared_ptr<Device> device, std::shared_ptr<Image> image, VkImageViewType viewType,
              uint32_t aspectMask);
    ~ImageView();
    ImageView(const ImageView&) = delete;
    ImageView& operator=(const ImageView&) = delete;

    VkImageView inner() const { return m_view; }

private:
    void create(VkImage image, VkImageViewType viewType, VkFormat format, uint32_t aspectMask);

    VkImageView m_view = VK_NULL_HANDLE;
    std::shared_ptr<Device> m_device;
    std::shared_ptr<Image> m_image;
};

class DeviceMemory {
public:
    DeviceMemory(std::shared_ptr<Device> device, uint32_t memoryTypeIndex, uint64_t size);
    ~DeviceMemory();
    DeviceMemory(const DeviceMemory&) = delete;
    DeviceMemory& operator=(const DeviceMemory&) = delete;

    VkDeviceMemory inner() const { return m_memory; }

private:
    std::shared_ptr<Device> m_device;
    VkDeviceMemory m_memory = VK_NULL_HANDLE;
};

}  // namespace Vk
