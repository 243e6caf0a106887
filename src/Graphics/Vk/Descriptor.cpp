/*
 * Builds descriptor set layouts and pools through small builders that collect entries and create
 * the Vulkan object in build(), then wrap the handle in an owner that destroys it before dropping
 * the device. DescriptorSet allocates one set from a pool against a layout and keeps the pool
 * alive. Its setters each write one descriptor at once through a shared helper. Sampler's builder
 * starts from nearest filtering with repeating addresses, and cubemap() switches to linear
 * filtering with clamped addresses. createAll and destroyAll manage the two static samplers, which
 * hold the device until released.
 */
#include "Graphics/Vk/Descriptor.h"

#include "Core/Log.h"
#include "Graphics/Vk/Buffer.h"
#include "Graphics/Vk/Device.h"

namespace Vk {

DescriptorSetLayout::Builder& DescriptorSetLayout::Builder::addBinding(uint32_t binding, VkDescriptorType type,
                                                                       uint32_t count, uint32_t stageFlags) {
    // Each entry carries its binding number, descriptor count and shader stages, with no immutable
    // samplers. Entries are appended as given, without checking for duplicate binding numbers.
    m_bindings.push_back({binding, type, count, stageFlags, nullptr});
    return *this;
}

std::shared_ptr<DescriptorSetLayout> DescriptorSetLayout::Builder::build(std::shared_ptr<Device> device) {
    VkDescriptorSetLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = static_cast<uint32_t>(m_bindings.size());
    // m_bindings stays in the builder after build, so the same builder can build again or take
    // more bindings.
    info.pBindings = m_bindings.data();
    VkDescriptorSetLayout layout;
    if (vkCreateDescriptorSetLayout(device->inner(), &info, nullptr, &layout) != VK_SUCCESS)
        crash("Failed to create descriptor set layout!");
    // The device is moved into the new owner only after its last use above.
    return std::make_shared<DescriptorSetLayout>(std::move(device), layout);
}

DescriptorSetLayout::DescriptorSetLayout(std::shared_ptr<Device> device, VkDescriptorSetLayout layout)
    : m_device(std::move(device)), m_layout(layout) {}

DescriptorSetLayout::~DescriptorSetLayout() {
    vkDestroyDescriptorSetLayout(m_device->inner(), m_layout, nullptr);
    m_device.reset();
}

namespace {
// The create flags stay 0, so sets from this pool cannot be freed one by one; they go only when
// the pool is destroyed.
VkDescriptorPool createPool(Device& device, const std::vector<VkDescriptorPoolSize>& sizes, uint32_t maxSets) {
    VkDescriptorPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    info.poolSizeCount = static_cast<uint32_t>(sizes.size());
    info.pPoolSizes = sizes.data();
    info.maxSets = maxSets;
    VkDescriptorPool pool;
    if (vkCreateDescriptorPool(device.inner(), &info, nullptr, &pool) != VK_SUCCESS)
        crash("Failed to create descriptor pool!");
    return pool;
}
}  // namespace

DescriptorPool::Builder& DescriptorPool::Builder::addDescriptorType(VkDescriptorType type, uint32_t count) {
    // Each call appends one pool-size entry giving how many descriptors of that type the pool
    // holds across all its sets.
    m_sizes.push_back({type, count});
    return *this;
}

std::shared_ptr<DescriptorPool> DescriptorPool::Builder::build(std::shared_ptr<Device> device, uint32_t maxSets) {
    // maxSets caps how many sets the pool can hand out, independently of the per-type descriptor
    // counts.
    VkDescriptorPool pool = createPool(*device, m_sizes, maxSets);
    return std::make_shared<DescriptorPool>(std::move(device), pool);
}

DescriptorPool::DescriptorPool(std::shared_ptr<Device> device, VkDescriptorType type, uint32_t descriptorCount,
                               uint32_t maxSets)
    : m_device(std::move(device)) {
    // A single-type pool: for example (COMBINED_IMAGE_SAMPLER, 16, 16) allows 16 sets with one
    // sampler each.
    m_pool = createPool(*m_device, {{type, descriptorCount}}, maxSets);
}

DescriptorPool::DescriptorPool(std::shared_ptr<Device> device, VkDescriptorPool pool)
    : m_device(std::move(device)), m_pool(pool) {}

DescriptorPool::~DescriptorPool() {
    vkDestroyDescriptorPool(m_device->inner(), m_pool, nullptr);
    m_device.reset();
}

DescriptorSet::DescriptorSet(std::shared_ptr<Device> device, std::shared_ptr<DescriptorPool> pool,
                             std::shared_ptr<DescriptorSetLayout> layout)
    : m_device(std::move(device)), m_pool(std::move(pool)) {
    // The layout is read here but not stored: the set keeps only the device and the pool.
    VkDescriptorSetLayout layoutHandle = layout->inner();
    VkDescriptorSetAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    info.descriptorPool = m_pool->inner();
    info.descriptorSetCount = 1;
    info.pSetLayouts = &layoutHandle;
    // Allocation fails, and the program crashes, if the pool has already handed out maxSets sets
    // or has no descriptors of a needed type left.
    if (vkAllocateDescriptorSets(m_device->inner(), &info, &m_set) != VK_SUCCESS)
        crash("Failed to allocate descriptor set!");
}

namespace {
// Writes one descriptor of `set` from either an image or a buffer record.
void writeDescriptor(VkDevice device, VkDescriptorSet set, int binding, VkDescriptorType type,
                     const VkDescriptorImageInfo* image, const VkDescriptorBufferInfo* buffer) {
    // Callers pass exactly one of image or buffer; Vulkan reads only the record that matches the
    // descriptor type. The update applies immediately, with no copies.
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = set;
    write.dstBinding = static_cast<uint32_t>(binding);
    write.descriptorCount = 1;
    write.descriptorType = type;
    write.pImageInfo = image;
    write.pBufferInfo = buffer;
    vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
}
}  // namespace

void DescriptorSet::setImageSampler(int binding, ImageView& view, Sampler& sampler) {
    // The fields are in the order sampler, view, layout. The image must be in
    // SHADER_READ_ONLY_OPTIMAL whenever it is sampled.
    VkDescriptorImageInfo imageInfo{sampler.inner(), view.inner(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    writeDescriptor(m_device->inner(), m_set, binding, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, &imageInfo, nullptr);
}

void DescriptorSet::setUniformBuffer(int binding, Buffer& buffer, uint64_t offset, uint64_t range) {
    // range is a byte count starting at offset within the buffer.
    VkDescriptorBufferInfo bufferInfo{buffer.inner(), offset, range};
    writeDescriptor(m_device->inner(), m_set, binding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, nullptr, &bufferInfo);
}

// Both are empty until createAll runs, so pixelated() and cubemap() return null before it.
std::unique_ptr<Sampler> Sampler::m_pixelated;
std::unique_ptr<Sampler> Sampler::m_cubemap;

// m_info starts zero-initialised and only these fields are set. maxLod 0 limits sampling to the
// base mip level, and anisotropy is off.
Sampler::Builder::Builder() {
    m_info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    m_info.magFilter = VK_FILTER_NEAREST;
    m_info.minFilter = VK_FILTER_NEAREST;
    m_info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    m_info.addressModeU = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    m_info.addressModeV = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    m_info.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    m_info.mipLodBias = 0.0f;
    m_info.anisotropyEnable = VK_FALSE;
    m_info.maxAnisotropy = 0.0f;
    m_info.compareEnable = VK_FALSE;
    m_info.compareOp = VK_COMPARE_OP_ALWAYS;
    m_info.minLod = 0.0f;
    m_info.maxLod = 0.0f;
    m_info.borderColor = VK_BORDER_COLOR_INT_OPAQUE_BLACK;
    m_info.unnormalizedCoordinates = VK_FALSE;
}

// Changes only filtering and addressing; mip and LOD settings stay as the constructor left them.
Sampler::Builder& Sampler::Builder::cubemap() {
    m_info.magFilter = VK_FILTER_LINEAR;
    m_info.minFilter = VK_FILTER_LINEAR;
    m_info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    m_info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    m_info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    return *this;
}

// m_info is left untouched, so one builder can create several identical samplers.
std::unique_ptr<Sampler> Sampler::Builder::build(std::shared_ptr<Device> device) {
    VkSampler sampler;
    if (vkCreateSampler(device->inner(), &m_info, nullptr, &sampler) != VK_SUCCESS)
        crash("Failed to create a texture sampler!");
    return std::make_unique<Sampler>(std::move(device), sampler);
}

Sampler::Sampler(std::shared_ptr<Device> device, VkSampler sampler) : m_device(std::move(device)), m_sampler(sampler) {}

Sampler::~Sampler() {
    vkDestroySampler(m_device->inner(), m_sampler, nullptr);
    m_device.reset();
}

// Assigning to the unique_ptrs destroys any samplers held before, so a second call replaces both.
void Sampler::createAll(std::shared_ptr<Device> device) {
    m_pixelated = Builder().build(device);
    m_cubemap = Builder().cubemap().build(device);
}

// Each sampler holds a device reference, so the device cannot be destroyed until these are
// released.
void Sampler::destroyAll() {
    m_pixelated.reset();
    m_cubemap.reset();
}

}  // namespace Vk
