#pragma once
// Descriptor set layouts, pools and sets, and the two samplers of the program.
#include <cstdint>
#include <memory>
#include <vector>

#include <vulkan/vulkan.h>

namespace Vk {

class Device;
class Buffer;
class ImageView;

class DescriptorSetLayout {
public:
    class Builder {
    public:
        Builder& addBinding(uint32_t binding, VkDescriptorType type, uint32_t count, uint32_t stageFlags);
        std::shared_ptr<DescriptorSetLayout> build(std::shared_ptr<Device> device);

    private:
        std::vector<VkDescriptorSetLayoutBinding> m_bindings;
    };

    DescriptorSetLayout(std::shared_ptr<Device> device, VkDescriptorSetLayout layout);
    ~DescriptorSetLayout();
    DescriptorSetLayout(const DescriptorSetLayout&) = delete;
    DescriptorSetLayout& operator=(const DescriptorSetLayout&) = delete;

    VkDescriptorSetLayout inner() const { return m_layout; }

private:
    std::shared_ptr<Device> m_device;
    VkDescriptorSetLayout m_layout;
};

// Sets are never freed one by one: a pool frees its sets when it goes.
class DescriptorPool {
public:
    class Builder {
    public:
        Builder& addDescriptorType(VkDescriptorType type, uint32_t count);
        std::shared_ptr<DescriptorPool> build(std::shared_ptr<Device> device, uint32_t maxSets);

    private:
        std::vector<VkDescriptorPoolSize> m_sizes;
    };

    DescriptorPool(std::shared_ptr<Device> device, VkDescriptorType type, uint32_t descriptorCount, uint32_t maxSets);
    DescriptorPool(std::shared_ptr<Device> device, VkDescriptorPool pool);
    ~DescriptorPool();
    DescriptorPool(const DescriptorPool&) = delete;
    DescriptorPool& operator=(const DescriptorPool&) = delete;

    VkDescriptorPool inner() const { return m_pool; }

private:
    std::shared_ptr<Device> m_device;
    VkDescriptorPool m_pool = VK_NULL_HANDLE;
};

class Sampler;

class DescriptorSet {
public:
    DescriptorSet(std::shared_ptr<Device> device, std::shared_ptr<DescriptorPool> pool,
                  std::shared_ptr<DescriptorSetLayout> layout);
    DescriptorSet(const DescriptorSet&) = delete;
    DescriptorSet& operator=(const DescriptorSet&) = delete;

    VkDescriptorSet inner() const { return m_set; }
    // Each write takes effect at once: never while a pending command buffer uses the set.
    void setImageSampler(int binding, ImageView& view, Sampler& sampler);
    void setUniformBuffer(int binding, Buffer& buffer, uint64_t offset, uint64_t range);

private:
    std::shared_ptr<Device> m_device;
    std::shared_ptr<DescriptorPool> m_pool;
    VkDescriptorSet m_set = VK_NULL_HANDLE;
};

class Sampler {
public:
    class Builder {
    public:
        // Nearest filtering, repeating addresses: the pixelated look.
        Builder();
        // Linear filtering, clamped addresses: the sky's cube map.
        Builder& cubemap();
        std::unique_ptr<Sampler> build(std::shared_ptr<Device> device);

    private:
        VkSamplerCreateInfo m_info{};
    };

    Sampler(std::shared_ptr<Device> device, VkSampler sampler);
    ~Sampler();
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    VkSampler inner() const { return m_sampler; }

    // Creates (or replaces) the two shared samplers.
    static void createAll(std::shared_ptr<Device> device);
    // Releases them (before the device goes at shutdown).
    static void destroyAll();
    static Sampler* pixelated() { return m_pixelated.get(); }
    static Sampler* cubemap() { return m_cubemap.get(); }

private:
    std::shared_ptr<Device> m_device;
    VkSampler m_sampler;

    static std::unique_ptr<Sampler> m_pixelated;
    static std::unique_ptr<Sampler> m_cubemap;
};

}  // namespace Vk
