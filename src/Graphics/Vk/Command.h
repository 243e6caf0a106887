#pragma once
// Command pools and buffers (the recording interface of the whole renderer),
// fences and semaphores.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <vulkan/vulkan.h>

namespace Vk {

class Device;
class RenderPass;
class Framebuffer;
class Pipeline;
class DescriptorSet;
class Buffer;
class Image;

class CommandPool {
public:
    CommandPool(std::shared_ptr<Device> device, uint32_t flags, uint32_t queueFamilyIndex);
    ~CommandPool();
    CommandPool(const CommandPool&) = delete;
    CommandPool& operator=(const CommandPool&) = delete;

    VkCommandPool inner() const { return m_pool; }

private:
    std::shared_ptr<Device> m_device;
    VkCommandPool m_pool = VK_NULL_HANDLE;
};

class Semaphore {
public:
    explicit Semaphore(std::shared_ptr<Device> device);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    VkSemaphore inner() const { return m_semaphore; }

private:
    std::shared_ptr<Device> m_device;
    VkSemaphore m_semaphore = VK_NULL_HANDLE;
};

class Fence {
public:
    Fence(std::shared_ptr<Device> device, uint32_t flags);
    ~Fence();
    Fence(const Fence&) = delete;
    Fence& operator=(const Fence&) = delete;

    VkFence inner() const { return m_fence; }
    // True exactly when the fence is signalled within `timeout` nanoseconds.
    bool wait(uint64_t timeout);
    void reset();

private:
    std::shared_ptr<Device> m_device;
    VkFence m_fence = VK_NULL_HANDLE;
};

// A command buffer is freed with its pool, which it keeps alive. The wait and
// signal lists belong to the next submit() and are emptied by reset().
class CommandBuffer {
public:
    CommandBuffer(std::shared_ptr<Device> device, std::shared_ptr<CommandPool> pool, VkCommandBufferLevel level);
    CommandBuffer(const CommandBuffer&) = delete;
    CommandBuffer& operator=(const CommandBuffer&) = delete;

    VkCommandBuffer inner() const { return m_buffer; }

    void reset(uint32_t flags);
    void begin(uint32_t flags);
    void end();
    void beginRenderPass(RenderPass& renderPass, Framebuffer& framebuffer, VkExtent2D extent,
                         std::span<const VkClearValue> clearValues, VkSubpassContents contents);
    void endRenderPass();
    void bindPipeline(VkPipelineBindPoint bindPoint, Pipeline& pipeline);
    void bindDescriptorSet(VkPipelineBindPoint bindPoint, Pipeline& pipeline, uint32_t setIndex, DescriptorSet& set);
    void setViewport(float x, float y, float width, float height, float minDepth, float maxDepth);
    void setScissor(VkRect2D scissor);
    void pushConstants(Pipeline& pipeline, uint32_t stageFlags, uint32_t offset, uint32_t size, const void* data);
    void bindVertexBuffer(int binding, Buffer& buffer, uint64_t offset);
    void bindIndexBuffer(Buffer& buffer, uint64_t offset, VkIndexType indexType);
    void draw(uint32_t vertexCount, uint32_t instanceCount, uint32_t firstVertex, uint32_t firstInstance);
    void drawIndexed(uint32_t indexCount, uint32_t instanceCount, uint32_t firstIndex, int32_t vertexOffset,
                     uint32_t firstInstance);
    void copyBuffer(Buffer& src, uint64_t srcOffset, Buffer& dst, uint64_t dstOffset, uint64_t size);
    void copyBufferToImage(Buffer& buffer, Image& image, uint32_t width, uint32_t height, uint32_t layer);
    void transitionBufferToTransferDst(Buffer& buffer);
    void transitionBufferToDraw(Buffer& buffer);
    void transitionImageLayout(Image& image, VkImageLayout oldLayout, VkImageLayout newLayout);
    void waitFor(Semaphore& semaphore, uint32_t stageMask);
    void signal(Semaphore& semaphore);
    void submit(Fence* fence);

    // Draw calls recorded since begin() (benchmarks).
    uint32_t drawCalls() const { return m_drawCalls; }

    // What the next submit waits on and signals (read by tests).
    const std::vector<VkSemaphore>& waitSemaphores() const { return m_waitSemaphores; }
    const std::vector<VkSemaphore>& signalSemaphores() const { return m_signalSemaphores; }

private:
    std::shared_ptr<Device> m_device;
    std::shared_ptr<CommandPool> m_pool;
    VkCommandBuffer m_buffer = VK_NULL_HANDLE;
    std::vector<VkSemaphore> m_waitSemaphores;
    std::vector<VkPipelineStageFlags> m_waitStages;
    std::vector<VkSemaphore> m_signalSemaphores;
    uint32_t m_drawCalls = 0;
};

// The access masks and stages of the two layout transitions that uploads
// use; crashes with "Unsupported image layout transition!" on any other pair.
struct LayoutTransition {
    VkAccessFlags srcAccess;
    VkAccessFlags dstAccess;
    VkPipelineStageFlags srcStage;
    VkPipelineStageFlags dstStage;
};
LayoutTransition layoutTransitionFor(VkImageLayout oldLayout, VkImageLayout newLayout);

}  // namespace Vk
