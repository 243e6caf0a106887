/*
 * RAII wrappers for Vulkan buffers, images, image views and raw device memory. Buffer and Image
 * create the handle, take and bind memory from the device's Allocator, and crash on any failure.
 * Their destructors destroy the handle, return the memory range, and then drop the shared Device
 * reference, so the device outlives both. ImageView can hold the Image it views, keeping it alive;
 * DeviceMemory allocates straight from Vulkan without the Allocator.
 */
#include "Graphics/Vk/Buffer.h"

#include "Core/Log.h"
#include "Graphics/Vk/Device.h"

namespace Vk {

Buffer::Buffer(std::shared_ptr<Device> device, uint64_t size, uint32_t usage, uint32_t memoryProperties,
               VkSharingMode sharingMode)
    : m_device(std::move(device)), m_size(size) {
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = usage;
    info.sharingMode = sharingMode;
    if (vkCreateBuffer(m_device->inner(), &info, nullptr, &m_buffer) != VK_SUCCESS) crash("Failed to create a buffer!");
    m_allocation = m_device->getAllocator().allocateForBuffer(m_buffer, memoryProperties);
    if (m_allocation.memory == VK_NULL_HANDLE) {
        // The buffer handle is destroyed before crashing, because no memory was bound to it.
        vkDestroyBuffer(m_device->inner(), m_buffer, nullptr);
        crash("Failed to create a buffer!");
    }
    // Only host-visible buffers are mapped; for the others m_hostdata stays null, and hostdata()
    // crashes.
    if (memoryProperties & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT)
        m_hostdata = m_device->getAllocator().map(m_allocation);
}

Buffer::~Buffer() {
    // The block stays mapped for the other buffers in it.
    vkDestroyBuffer(m_device->inner(), m_buffer, nullptr);
    m_device->getAllocator().free(m_allocation);
    m_device.reset();
}

void* Buffer::hostdata() const {
    if (m_hostdata == nullptr) crash("hostdata() called on a non-host-visible buffer!");
    return m_hostdata;
}

// mipLevels is fixed at 1 and the sample count at one, and the depth is always 1 whatever the
// image type.
Image::Image(std::shared_ptr<Device> device, VkImageType type, uint32_t width, uint32_t height, VkFormat format,
             uint32_t usage, uint32_t, uint32_t arrayLayers, uint32_t flags, VkImageTiling tiling,
             VkSharingMode sharingMode)
    : m_device(std::move(device)), m_format(format) {
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.flags = flags;
    info.imageType = type;
    info.format = format;
    info.extent = {width, height, 1};
    info.mipLevels = 1;
    info.arrayLayers = arrayLayers;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = tiling;
    info.usage = usage;
    info.sharingMode = sharingMode;
    // The contents start undefined; the image needs a layout transition before use.
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (vkCreateImage(m_device->inner(), &info, nullptr, &m_image) != VK_SUCCESS) crash("Failed to create image!");
    m_allocation = m_device->getAllocator().allocateForImage(m_image, tiling);
    if (m_allocation.memory == VK_NULL_HANDLE) {
        // The image is destroyed before crashing, so no handle remains without memory.
        vkDestroyImage(m_device->inner(), m_image, nullptr);
        crash("Failed to create image!");
    }
}

Image::~Image() {
    vkDestroyImage(m_device->inner(), m_image, nullptr);
    m_device->getAllocator().free(m_allocation);
    m_device.reset();
}

// This view is of a VkImage it does not own and holds no reference to; it is always 2D and
// colour-aspect.
ImageView::ImageView(std::shared_ptr<Device> device, VkImage image, VkFormat format) : m_device(std::move(device)) {
    create(image, VK_IMAGE_VIEW_TYPE_2D, format, VK_IMAGE_ASPECT_COLOR_BIT);
}

ImageView::ImageView(std::shared_ptr<Device> device, std::shared_ptr<Image> image, VkImageViewType viewType,
                     uint32_t aspectMask)
    : m_device(std::move(device)), m_image(std::move(image)) {
    // Holding m_image keeps the viewed Image alive as long as the view.
    create(m_image->inner(), viewType, m_image->getFormat(), aspectMask);
}

void ImageView::create(VkImage image, VkImageViewType viewType, VkFormat format, uint32_t aspectMask) {
    VkImageViewCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    info.image = image;
    info.viewType = viewType;
    info.format = format;
    info.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                       VK_COMPONENT_SWIZZLE_IDENTITY};
    // Covers mip level 0 only, the image's single level, and every array layer from 0.
    info.subresourceRange = {aspectMask, 0, 1, 0, VK_REMAINING_ARRAY_LAYERS};
    if (vkCreateImageView(m_device->inner(), &info, nullptr, &m_view) != VK_SUCCESS)
        crash("Failed to create an image view!");
}

ImageView::~ImageView() {
    vkDestroyImageView(m_device->inner(), m_view, nullptr);
    // The view is destroyed before the image reference is dropped, so the image outlives its view.
    m_image.reset();
    m_device.reset();
}

DeviceMemory::DeviceMemory(std::shared_ptr<Device> device, uint32_t memoryTypeIndex, uint64_t size)
    : m_device(std::move(device)) {
    VkMemoryAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    info.allocationSize = size;
    info.memoryTypeIndex = memoryTypeIndex;
    // This memory bypasses the Allocator, so it counts against neither its blocks nor its limit,
    // and a failure crashes.
    if (vkAllocateMemory(m_device->inner(), &info, nullptr, &m_memory) != VK_SUCCESS)
        crash("Failed to allocate GPU memory!");
}

DeviceMemory::~DeviceMemory() {
    vkFreeMemory(m_device->inner(), m_memory, nullptr);
    m_device.reset();
}

}  // namespace Vk
