// The frame loop of the graphics context: GPU jobs, frame slots, recording,
// submission and presentation; and the frame structure of the GUI pass.
#include <ctime>

#include <SDL2/SDL.h>

#include "Core/AllocationCount.h"

#include "Core/FrameStats.h"
#include "Graphics/GraphicsContext.h"
#include "Graphics/Vk/Command.h"
#include "Graphics/Vk/Device.h"
#include "Graphics/Vk/Pipeline.h"
#include "Graphics/Vk/Swapchain.h"
#include "UI/Display.h"
#include "Presentation/ToolTip.h"


// 0 to 9 pending run 1 job, 10 to 19 run 2, and 25 run 4. The cap at 31 keeps the shift within 32
// bits, and a negative count runs one.
uint32_t GraphicsContext::jobBudget(int pending) {
    int doublings = pending < 0 ? 0 : pending / 10;
    if (doublings > 31) doublings = 31;
    return 1u << doublings;
}

void GraphicsContext::onNextFrame(std::function<void(GraphicsContext&)> job) {
    // Raised before queuing and lowered after running, so the count covers
    // queued and running jobs alike.
    m_numPendingSubmissions.fetch_add(1);
    m_asyncCommandQueue.add(std::move(job));
}

void GraphicsContext::runJobs() {
    // The budget is fixed once from the queued and running jobs; a job posted during the loop
    // draws on the same budget.
    uint32_t budget = jobBudget(m_numPendingSubmissions.load());
    for (uint32_t i = 0; i < budget; ++i) {
        auto job = m_asyncCommandQueue.takeFront();
        if (!job) break;
        job(*this);
        // The job and its captures (e.g. staging buffers) are destroyed before it stops counting
        // as pending.
        job = nullptr;
        m_numPendingSubmissions.fetch_sub(1);
    }
}

bool GraphicsContext::drawFrame() {
    // A resize flagged earlier is handled first. If recreation sets the flag again, no frame is
    // drawn.
    if (m_swapchainDirty) {
        m_swapchainDirty = false;
        recreateSwapchain();
        if (m_swapchainDirty) return false;
    }
    uint32_t t0 = SDL_GetTicks();
    timespec cpuStart{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
    const uint64_t allocationsBefore = allocationCount::thisThread;
    // Jobs run before the slot check, so uploads advance even on frames that end up not being
    // drawn.
    runJobs();

    int slot = m_nextFrame;
    m_thisFrame = slot;
    FrameInFlight& frame = m_frames[slot];
    // Non-blocking: while this slot's previous frame is still on the GPU, the frame is skipped.
    if (!frame.inFlight->wait(0)) return false;
    // This slot's last frame has completed, and with it every frame before
    // the one still in the other slot.
    const uint64_t begun = frameCounter.load();
    // With 2 slots, all frames up to begun − 1 are done, so 10 frames begun releases what was
    // retired with 9 or fewer. The guard keeps the subtraction from going below zero when no frame
    // has begun.
    if (begun >= framesInFlight - 1) m_retirement.releaseCompleted(begun - (framesInFlight - 1));

    VkResult result = VK_SUCCESS;
    // Timeout 0: a busy swapchain returns no image instead of blocking.
    std::optional<uint32_t> imageIndex = m_swapchain->acquireNextImage(0, frame.imageAvailable.get(), nullptr, &result);
    if (!imageIndex) {
        // No image free yet is normal; anything else means the chain no
        // longer fits the window.
        if (result != VK_NOT_READY && result != VK_TIMEOUT) recreateSwapchain();
        return false;
    }

    // Advanced only after an image was acquired, so a skipped frame retries the same slot. The
    // fence is reset only here: resetting it and then skipping would leave a slot whose fence
    // never signals.
    m_nextFrame = (slot + 1) % framesInFlight;
    frameCounter.fetch_add(1);
    frame.inFlight->reset();

    m_currentCommandBuffer = frame.commandBuffer;
    m_currentFramebuffer = m_framebuffers[*imageIndex];
    Vk::Semaphore& renderFinished = *m_renderFinished[*imageIndex];

    Vk::CommandBuffer& commandBuffer = *m_currentCommandBuffer;
    commandBuffer.reset(0);
    // The wait and signal are attached at submit. The draw waits for the acquired image at colour
    // output, and presentation waits for renderFinished.
    commandBuffer.waitFor(*frame.imageAvailable, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
    commandBuffer.signal(renderFinished);
    commandBuffer.begin(0);
    {
        std::shared_ptr<Display> screen = Display::getCurrent();
        if (screen) {
            screen->draw(*this);
        } else {
            // Without a screen, the image is still cleared and given an empty GUI pass, so it has
            // content when presented.
            clearGui(glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
            beginGui();
            endGui();
        }
    }
    commandBuffer.end();
    // The slot's fence signals when this frame completes; wait(0) checks it the next time this
    // slot comes round.
    commandBuffer.submit(frame.inFlight.get());

    VkSwapchainKHR swapchainHandle = m_swapchain->inner();
    VkSemaphore waitSemaphore = renderFinished.inner();
    VkPresentInfoKHR presentInfo{};
    presentInfo.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    presentInfo.waitSemaphoreCount = 1;
    presentInfo.pWaitSemaphores = &waitSemaphore;
    presentInfo.swapchainCount = 1;
    presentInfo.pSwapchains = &swapchainHandle;
    presentInfo.pImageIndices = &*imageIndex;
    // An out-of-date chain shows up at the next acquisition.
    vkQueuePresentKHR(m_device->presentQueue.inner(), &presentInfo);

    timespec cpuEnd{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
    // The nanosecond term may be negative. From 1 s 900,000,000 ns to 2 s 100,000,000 ns gives
    // 1000 − 800 = 200 ms.
    m_lastFrameCost.cpuMs =
        double(cpuEnd.tv_sec - cpuStart.tv_sec) * 1e3 + double(cpuEnd.tv_nsec - cpuStart.tv_nsec) * 1e-6;
    m_lastFrameCost.allocations = allocationCount::thisThread - allocationsBefore;
    m_lastFrameCost.drawCalls = commandBuffer.drawCalls();
    // Wall-clock milliseconds from SDL, as opposed to the thread CPU time above.
    notifyFrameTime(static_cast<int>(SDL_GetTicks() - t0));
    return true;
}

void GraphicsContext::VirtualViewport::apply(Vk::CommandBuffer& commandBuffer) const {
    // An empty rectangle leaves the previous viewport in place. Virtual (2, 3, 10, 5) becomes
    // window (8, 12, 40, 20).
    if (width <= 0 || height <= 0) return;
    commandBuffer.setViewport(static_cast<float>(x * 4), static_cast<float>(y * 4), static_cast<float>(width * 4),
                              static_cast<float>(height * 4), 0.0f, 1.0f);
}

void GraphicsContext::clearGui(glm::vec4 clearColor) {
    VkClearValue clearValue[1]{};
    clearValue[0].color = {{clearColor.r, clearColor.g, clearColor.b, clearColor.a}};
    // No drawing is recorded inside this pass.
    cmdbuf().beginRenderPass(*m_clearRenderPass, framebuffer(), m_swapchain->getExtent(), clearValue,
                             VK_SUBPASS_CONTENTS_INLINE);
    cmdbuf().endRenderPass();
}

void GraphicsContext::beginGui() {
    // The previous frame's tool tip is freed here, so a pointer from createToolTip lasts only
    // until the next beginGui.
    delete m_tooltip;
    m_tooltip = nullptr;
    m_viewports.reset({getVirtualWidth(), getVirtualHeight()});

    VkExtent2D extent = m_swapchain->getExtent();
    const VkClearValue unused[1]{};
    cmdbuf().beginRenderPass(*m_guiRenderPass, framebuffer(), extent, unused, VK_SUBPASS_CONTENTS_INLINE);
    cmdbuf().bindPipeline(VK_PIPELINE_BIND_POINT_GRAPHICS, *m_guiPipeline);
    // Rounded down to a multiple of 4 so virtual pixels map whole, e.g. 1002 x 803 gives 1000 x
    // 800. A window under 4 pixels would give a zero-sized viewport, so it is skipped.
    if (m_width > 3 && m_height > 3)
        cmdbuf().setViewport(0.0f, 0.0f, static_cast<float>(m_width / 4 * 4), static_cast<float>(m_height / 4 * 4),
                             0.0f, 1.0f);
    // The scissor covers the whole extent; GUI clipping is done through the viewport.
    cmdbuf().setScissor({{0, 0}, extent});
}

void GraphicsContext::endGui() { cmdbuf().endRenderPass(); }
