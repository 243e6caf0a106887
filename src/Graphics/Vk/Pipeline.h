#pragma once
// Shader modules, render passes, framebuffers and graphics pipelines. The
// builders carry the renderer's fixed-function choices as defaults, so each
// pass states only what differs.
#include <cstdint>
#include <memory>
#include <vector>

#include <vulkan/vulkan.h>

namespace Vk {

class Device;
class DescriptorSetLayout;
class ImageView;

class ShaderModule {
public:
    ShaderModule(std::shared_ptr<Device> device, const uint32_t* code, uint64_t sizeInBytes);
    ~ShaderModule();
    ShaderModule(const ShaderModule&) = delete;
    ShaderModule& operator=(const ShaderModule&) = delete;

    VkShaderModule inner() const { return m_module; }

    // Creates (or replaces) the ten modules from the compiled-in SPIR-V.
    static void createAll(std::shared_ptr<Device> device);
    // Releases them (before the device goes at shutdown).
    static void destroyAll();

    static std::unique_ptr<ShaderModule> vert_gui, frag_gui, vert_combine, frag_combine, vert_world, frag_world,
        vert_skybox, frag_skybox, vert_light, frag_light;

private:
    VkShaderModule m_module = VK_NULL_HANDLE;
    std::shared_ptr<Device> m_device;
};

class RenderPass {
public:
    // One subpass over colour attachments and at most one depth attachment.
    // Its dependencies make the pass wait for earlier colour and depth
    // writes and for earlier fragment-shader reads of its attachments (the
    // frames in flight share G-buffer and depth images), and make its own
    // writes visible to later passes that sample, load or draw over them.
    class Builder {
    public:
        Builder();
        Builder& addColorAttachment(VkFormat format, VkAttachmentLoadOp loadOp, VkAttachmentStoreOp storeOp,
                                    VkImageLayout initialLayout, VkImageLayout finalLayout);
        Builder& addDepthAttachment(VkFormat format, VkAttachmentLoadOp loadOp, VkAttachmentStoreOp storeOp,
                                    VkImageLayout initialLayout, VkImageLayout finalLayout);
        std::shared_ptr<RenderPass> build(std::shared_ptr<Device> device);

        // The two dependencies build() passes (read by tests).
        const VkSubpassDependency* dependencies() const { return m_dependencies; }

    private:
        void addAttachment(VkFormat format, VkAttachmentLoadOp loadOp, VkAttachmentStoreOp storeOp,
                           VkImageLayout initialLayout, VkImageLayout finalLayout);
        void setDependencies(bool withDepth);

        std::vector<VkAttachmentDescription> m_attachments;
        std::vector<VkAttachmentReference> m_colorReferences;
        VkSubpassDescription m_subpass{};
        VkAttachmentReference m_depthReference{};
        bool m_hasDepth = false;
        VkSubpassDependency m_dependencies[2]{};
    };

    RenderPass(std::shared_ptr<Device> device, VkRenderPass renderPass);
    ~RenderPass();
    RenderPass(const RenderPass&) = delete;
    RenderPass& operator=(const RenderPass&) = delete;

    VkRenderPass inner() const { return m_renderPass; }

private:
    std::shared_ptr<Device> m_device;
    VkRenderPass m_renderPass;
};

class Framebuffer {
public:
    Framebuffer(std::shared_ptr<Device> device, std::shared_ptr<RenderPass> renderPass,
                std::vector<std::shared_ptr<ImageView>> views, int width, int height);
    ~Framebuffer();
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    VkFramebuffer inner() const { return m_framebuffer; }

private:
    std::shared_ptr<Device> m_device;
    std::shared_ptr<RenderPass> m_renderPass;
    std::vector<std::shared_ptr<ImageView>> m_views;
    VkFramebuffer m_framebuffer = VK_NULL_HANDLE;
};

class Pipeline {
public:
    class Builder {
    public:
        Builder& addShaderStage(VkShaderStageFlagBits stage, ShaderModule& module);
        Builder& addDynamicState(VkDynamicState state);
        Builder& addPushConstantRange(uint32_t offset, uint32_t size, uint32_t stageFlags);
        Builder& addDescriptorSetLayout(std::shared_ptr<DescriptorSetLayout> layout);
        Builder& addNonBlendedAttachment();
        Builder& addAlphaBlendedAttachment();
        Builder& addAdditiveBlendedAttachment();
        Builder& addVertexInputBinding(int binding, uint64_t stride, VkVertexInputRate rate);
        Builder& addVertexAttr(int binding, int location, VkFormat format, uint64_t offset);
        Builder& enableDepthTest();
        Builder& enableDepthWrite();
        Builder& setFrontFace(VkFrontFace frontFace);
        Builder& setCullMode(uint32_t cullModeFlags);
        std::shared_ptr<Pipeline> build(std::shared_ptr<Device> device, std::shared_ptr<RenderPass> renderPass);

    private:
        std::vector<VkPipelineShaderStageCreateInfo> m_stages;
        std::vector<VkDynamicState> m_dynamicStates;
        std::vector<VkPushConstantRange> m_pushConstantRanges;
        std::vector<std::shared_ptr<DescriptorSetLayout>> m_setLayouts;
        std::vector<VkDescriptorSetLayout> m_setLayoutHandles;
        std::vector<VkPipelineColorBlendAttachmentState> m_blendAttachments;
        std::vector<VkVertexInputBindingDescription> m_vertexBindings;
        std::vector<VkVertexInputAttributeDescription> m_vertexAttributes;
        bool m_depthTest = false;
        bool m_depthWrite = false;
        VkFrontFace m_frontFace = VK_FRONT_FACE_CLOCKWISE;
        uint32_t m_cullMode = VK_CULL_MODE_BACK_BIT;
    };

    Pipeline(std::shared_ptr<Device> device, VkPipeline pipeline, VkPipelineLayout layout,
             std::shared_ptr<RenderPass> renderPass);
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    VkPipeline inner() const { return m_pipeline; }
    VkPipelineLayout getInnerLayout() const { return m_layout; }

private:
    std::shared_ptr<Device> m_device;
    VkPipeline m_pipeline;
    VkPipelineLayout m_layout;
    std::shared_ptr<RenderPass> m_renderPass;
};

}  // namespace Vk
