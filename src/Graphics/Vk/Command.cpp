/*
 * Wraps Vulkan command pools, semaphores, fences and single command buffers. Each constructor
 * creates its handle and crashes on failure, and each destructor destroys the handle before
 * dropping its device reference. A CommandBuffer is driven in the order reset, begin, recording
 * calls, end, then submit. waitFor and signal queue semaphores in member vectors that submit hands
 * to the graphics queue, and only reset empties them. The barrier helpers cover the upload path:
 * buffers go to a transfer destination and then to vertex and index reads, and images go from
 * undefined to transfer destination to shader-read.
 */
#include "Graphics/Vk/Command.h"

#include "Core/Log.h"
#include "Graphics/Vk/Buffer.h"
#include "Graphics/Vk/Descriptor.h"
#include "Graphics/Vk/Device.h"
#include "Graphics/Vk/Pipeline.h"

namespace Vk {

CommandPool::CommandPool(std::shared_ptr<Device> device, uint32_t flags, uint32_t queueFamilyIndex)
    : m_device(std::move(device)) {
    VkCommandPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    info.flags = flags;
    info.queueFamilyIndex = queueFamilyIndex;
    if (vkCreateCommandPool(m_device->inner(), &info, nullptr, &m_pool) != VK_SUCCESS)
        crash("Failed to create command pool!");
}

CommandPool::~CommandPool() {
    // The pool is destroyed while m_device still holds the device, and only then is that reference
    // dropped, which may be the last one.
    vkDestroyCommandPool(m_device->inner(), m_pool, nullptr);
    m_device.reset();
}

Semaphore::Semaphore(std::shared_ptr<Device> device) : m_device(std::move(device)) {
    VkSemaphoreCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    if (vkCreateSemaphore(m_device->inner(), &info, nullptr, &m_semaphore) != VK_SUCCESS)
        crash("Failed to create a Vulkan semaphore!");
}

Semaphore::~Semaphore() {
    vkDestroySemaphore(m_device->inner(), m_semaphore, nullptr);
    m_device.reset();
}

Fence::Fence(std::shared_ptr<Device> device, uint32_t flags) : m_device(std::move(device)) {
    VkFenceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    info.flags = flags;
    if (vkCreateFence(m_device->inner(), &info, nullptr, &m_fence) != VK_SUCCESS)
        crash("Failed to create a Vulkan fence!");
}

Fence::~Fence() {
    vkDestroyFence(m_device->inner(), m_fence, nullptr);
    m_device.reset();
}

bool Fence::wait(uint64_t timeout) {
    // With a single fence the wait-all flag changes nothing; a timeout returns VK_TIMEOUT rather
    // than VK_SUCCESS, so false means either the time ran out or the call failed.
    return vkWaitForFences(m_device->inner(), 1, &m_fence, VK_TRUE, timeout) == VK_SUCCESS;
}

// Puts the fence back to unsignalled so that a later submit can signal it again.
void Fence::reset() { vkResetFences(m_device->inner(), 1, &m_fence); }

CommandBuffer::CommandBuffer(std::shared_ptr<Device> device, std::shared_ptr<CommandPool> pool,
                             VkCommandBufferLevel level)
    : m_device(std::move(device)), m_pool(std::move(pool)) {
    // Exactly one primary or secondary buffer is allocated into m_buffer; there is no destructor,
    // so it is freed only when the kept pool is destroyed.
    VkCommandBufferAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    info.commandPool = m_pool->inner();
    info.level = level;
    info.commandBufferCount = 1;
    if (vkAllocateCommandBuffers(m_device->inner(), &info, &m_buffer) != VK_SUCCESS)
        crash("Failed to allocate command buffers!");
}

void CommandBuffer::reset(uint32_t flags) {
    // Vulkan allows resetting a single command buffer only if its pool was created with
    // VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT. The semaphore lists are cleared here but
    // the draw counter is not, because begin() zeroes that.
    vkResetCommandBuffer(m_buffer, flags);
    m_waitSemaphores.clear();
    m_waitStages.clear();
    m_signalSemaphores.clear();
}

void CommandBuffer::begin(uint32_t flags) {
    VkCommandBufferBeginInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    info.flags = flags;
    // Zeroed before recording starts, so drawCalls() counts only the draws of the current
    // recording.
    m_drawCalls = 0;
    if (vkBeginCommandBuffer(m_buffer, &info) != VK_SUCCESS) crash("Failed to begin recording command buffer!");
}

void CommandBuffer::end() {
    if (vkEndCommandBuffer(m_buffer) != VK_SUCCESS) crash("Failed to record the command buffer!");
}

void CommandBuffer::beginRenderPass(RenderPass& renderPass, Framebuffer& framebuffer, VkExtent2D extent,
                                    std::span<const VkClearValue> clearValues, VkSubpassContents contents) {
    VkRenderPassBeginInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    info.renderPass = renderPass.inner();
    info.framebuffer = framebuffer.inner();
    info.renderArea.offset = {0, 0};
    // The render area always starts at the origin and spans the whole given extent.
    info.renderArea.extent = extent;
    info.clearValueCount = static_cast<uint32_t>(clearValues.size());
    // An empty span gives a count of 0 and a null pointer. Two clear values, such as colour then
    // depth, give a count of 2, matched to attachments by index.
    info.pClearValues = clearValues.empty() ? nullptr : clearValues.data();
    vkCmdBeginRenderPass(m_buffer, &info, contents);
}

void CommandBuffer::endRenderPass() { vkCmdEndRenderPass(m_buffer); }

void CommandBuffer::bindPipeline(VkPipelineBindPoint bindPoint, Pipeline& pipeline) {
    vkCmdBindPipeline(m_buffer, bindPoint, pipeline.inner());
}

void CommandBuffer::bindDescriptorSet(VkPipelineBindPoint bindPoint, Pipeline& pipeline, uint32_t setIndex,
                                      DescriptorSet& set) {
    // The call takes an array of sets, so the handle is copied to a local. The set binds at
    // setIndex against the pipeline's layout, with no dynamic offsets.
    VkDescriptorSet handle = set.inner();
    vkCmdBindDescriptorSets(m_buffer, bindPoint, pipeline.getInnerLayout(), setIndex, 1, &handle, 0, nullptr);
}

void CommandBuffer::setViewport(float x, float y, float width, float height, float minDepth, float maxDepth) {
    VkViewport viewport{x, y, width, height, minDepth, maxDepth};
    // Only viewport 0 is set, so the pipeline is expected to use a single dynamic viewport.
    vkCmdSetViewport(m_buffer, 0, 1, &viewport);
}

void CommandBuffer::setScissor(VkRect2D scissor) { vkCmdSetScissor(m_buffer, 0, 1, &scissor); }

void CommandBuffer::pushConstants(Pipeline& pipeline, uint32_t stageFlags, uint32_t offset, uint32_t size,
                                  const void* data) {
    vkCmdPushConstants(m_buffer, pipeline.getInnerLayout(), stageFlags, offset, size, data);
}

void CommandBuffer::bindVertexBuffer(int binding, Buffer& buffer, uint64_t offset) {
    VkBuffer handle = buffer.inner();
    // The API takes arrays of buffers and 64-bit offsets, so both values are copied into locals of
    // the right types.
    VkDeviceSize deviceOffset = offset;
    vkCmdBindVertexBuffers(m_buffer, static_cast<uint32_t>(binding), 1, &handle, &deviceOffset);
}

void CommandBuffer::bindIndexBuffer(Buffer& buffer, uint64_t offset, VkIndexType indexType) {
    vkCmdBindIndexBuffer(m_buffer, buffer.inner(), offset, indexType);
}

void CommandBuffer::draw(uint32_t vertexCount, uint32_t instanceCount, uint32_t firstVertex, uint32_t firstInstance) {
    // Each call counts once, whatever its vertex or instance counts: three meshes drawn with 1000
    // instances each add 3.
    ++m_drawCalls;
    vkCmdDraw(m_buffer, vertexCount, instanceCount, firstVertex, firstInstance);
}

void CommandBuffer::drawIndexed(uint32_t indexCount, uint32_t instanceCount, uint32_t firstIndex, int32_t vertexOffset,
                                uint32_t firstInstance) {
    ++m_drawCalls;
    vkCmdDrawIndexed(m_buffer, indexCount, instanceCount, firstIndex, vertexOffset, firstInstance);
}

void CommandBuffer::copyBuffer(Buffer& src, uint64_t srcOffset, Buffer& dst, uint64_t dstOffset, uint64_t size) {
    // The field order of VkBufferCopy is source offset, destination offset, size.
    VkBufferCopy region{srcOffset, dstOffset, size};
    vkCmdCopyBuffer(m_buffer, src.inner(), dst.inner(), 1, &region);
}

void CommandBuffer::copyBufferToImage(Buffer& buffer, Image& image, uint32_t width, uint32_t height, uint32_t layer) {
    VkBufferImageCopy region{};
    region.bufferOffset = 0;
    // Row length and image height of 0 mean the buffer data is tightly packed to the extent: a
    // 16x16 copy reads 256 texels from the start of the buffer.
    region.bufferRowLength = 0;
    region.bufferImageHeight = 0;
    // Colour aspect, mip level 0, one layer starting at `layer`. The image must already be in
    // TRANSFER_DST_OPTIMAL, for example after transitionImageLayout from UNDEFINED.
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, layer, 1};
    region.imageOffset = {0, 0, 0};
    region.imageExtent = {width, height, 1};
    vkCmdCopyBufferToImage(m_buffer, buffer.inner(), image.inner(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
}

namespace {
// Covers the whole buffer, from offset 0 with VK_WHOLE_SIZE, with no queue family ownership
// transfer and no dependency flags.
void bufferBarrier(VkCommandBuffer commandBuffer, VkBuffer buffer, VkAccessFlags srcAccess, VkAccessFlags dstAccess,
                   VkPipelineStageFlags srcStage, VkPipelineStageFlags dstStage) {
    VkBufferMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    barrier.srcAccessMask = srcAccess;
    barrier.dstAccessMask = dstAccess;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.buffer = buffer;
    barrier.offset = 0;
    barrier.size = VK_WHOLE_SIZE;
    vkCmdPipelineBarrier(commandBuffer, srcStage, dstStage, 0, 0, nullptr, 1, &barrier, 0, nullptr);
}
}  // namespace

void CommandBuffer::transitionBufferToTransferDst(Buffer& buffer) {
    // Used before a copy writes into the buffer: nothing earlier has to be made visible (source
    // access 0, top of pipe), and the transfer writes wait behind this point.
    bufferBarrier(m_buffer, buffer.inner(), 0, VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                  VK_PIPELINE_STAGE_TRANSFER_BIT);
}

void CommandBuffer::transitionBufferToDraw(Buffer& buffer) {
    // Used after the copy: it makes the transfer writes visible to the index and vertex-attribute
    // reads of vertex input, so draws from a freshly filled buffer see the new data.
    bufferBarrier(m_buffer, buffer.inner(), VK_ACCESS_TRANSFER_WRITE_BIT,
                  VK_ACCESS_INDEX_READ_BIT | VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                  VK_PIPELINE_STAGE_VERTEX_INPUT_BIT);
}

// Only two pairs are supported. UNDEFINED to TRANSFER_DST waits on nothing and may discard the old
// contents. TRANSFER_DST to SHADER_READ_ONLY makes fragment-shader reads wait for the copy's
// writes. Any other pair reaches the crash below.
LayoutTransition layoutTransitionFor(VkImageLayout oldLayout, VkImageLayout newLayout) {
    if (oldLayout == VK_IMAGE_LAYOUT_UNDEFINED && newLayout == VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL)
        return {0, VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT};
    if (oldLayout == VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL && newLayout == VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)
        return {VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT};
    crash("Unsupported image layout transition!");
}

void CommandBuffer::transitionImageLayout(Image& image, VkImageLayout oldLayout, VkImageLayout newLayout) {
    LayoutTransition transition = layoutTransitionFor(oldLayout, newLayout);
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.oldLayout = oldLayout;
    barrier.newLayout = newLayout;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image.inner();
    // Colour aspect and mip 0 only, but every array layer from 0 on, so all faces of a layered
    // image change layout together.
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, VK_REMAINING_ARRAY_LAYERS};
    barrier.srcAccessMask = transition.srcAccess;
    barrier.dstAccessMask = transition.dstAccess;
    vkCmdPipelineBarrier(m_buffer, transition.srcStage, transition.dstStage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

void CommandBuffer::waitFor(Semaphore& semaphore, uint32_t stageMask) {
    // Semaphores and stages are pushed in pairs, so m_waitStages[i] is the stage that waits on
    // m_waitSemaphores[i]; submit passes both arrays with one count.
    m_waitSemaphores.push_back(semaphore.inner());
    m_waitStages.push_back(stageMask);
}

void CommandBuffer::signal(Semaphore& semaphore) { m_signalSemaphores.push_back(semaphore.inner()); }

// Submits to the graphics queue with whatever wait and signal lists are queued; empty lists give
// counts of 0. The lists are not cleared here, so a resubmit without reset() reuses them. A null
// fence passes VK_NULL_HANDLE and nothing is signalled for the host.
void CommandBuffer::submit(Fence* fence) {
    VkSubmitInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    info.waitSemaphoreCount = static_cast<uint32_t>(m_waitSemaphores.size());
    info.pWaitSemaphores = m_waitSemaphores.data();
    info.pWaitDstStageMask = m_waitStages.data();
    info.commandBufferCount = 1;
    info.pCommandBuffers = &m_buffer;
    info.signalSemaphoreCount = static_cast<uint32_t>(m_signalSemaphores.size());
    info.pSignalSemaphores = m_signalSemaphores.data();
    if (vkQueueSubmit(m_device->graphicsQueue.inner(), 1, &info, fence ? fence->inner() : VK_NULL_HANDLE) !=
        VK_SUCCESS)
        crash("Failed to submit a command buffer!");
}

}  // namespace Vk
