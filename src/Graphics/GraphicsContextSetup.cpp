// Building, rebuilding and tearing down the graphics context.
#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include "Core/Format.h"
#include "Core/Log.h"
#include "Core/Version.h"
#include "Graphics/GraphicsContext.h"
#include "Graphics/MaterialTextures.h"
#include "Graphics/Vk/Buffer.h"
#include "Graphics/Vk/Command.h"
#include "Graphics/Vk/Descriptor.h"
#include "Graphics/Vk/Device.h"
#include "Graphics/Vk/Instance.h"
#include "Graphics/Vk/Pipeline.h"
#include "Graphics/Vk/Surface.h"
#include "Graphics/Vk/Swapchain.h"
#include "Graphics/WindowIcon.h"
#include "Presentation/ToolTip.h"

// The single live context, set at the start of the constructor and cleared by the destructor only
// while it still points at this object; MaterialTextures::load reaches the device through it.
GraphicsContext* GraphicsContext::instance = nullptr;
// Tint copied into the color of every quad record drawQuad builds, so a caller sets it before
// drawing and has to put it back afterwards.
glm::vec4 GraphicsContext::color{0.0f};
// Layout of every material descriptor set; static so MaterialTextures can build sets from it, and
// reset only after the shutdown releases have freed those sets.
std::shared_ptr<Vk::DescriptorSetLayout> GraphicsContext::materialLayout;
// Jobs still waiting in m_asyncCommandQueue; the destructor lowers it by one for each job it
// drops.
std::atomic<int32_t> GraphicsContext::m_numPendingSubmissions{0};
CommandQueue<GraphicsContext> GraphicsContext::m_asyncCommandQueue;
// Release callbacks from atShutdown; the destructor runs them newest first while the device still
// exists.
std::vector<std::function<void()>> GraphicsContext::m_shutdownReleases;
// Objects handed to retire, each tagged with the frame count at the time; teardown releases all of
// them.
FrameRetirement GraphicsContext::m_retirement;

// Order matters here: the shaders and materialLayout must exist before recreateSwapchain builds
// the GUI pipeline from them, and the samplers must exist before createBuiltIns writes descriptor
// sets that use Vk::Sampler::pixelated.
GraphicsContext::GraphicsContext() {
    // Set first so that anything the constructor calls can already reach this context through
    // instance.
    instance = this;
    std::string title = formatString("Kettlebrim $+", Version::ofThisBuild);
    m_window = SDL_CreateWindow(title.c_str(), 100, 100, initialWidth, initialHeight,
                                SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE);
    if (m_window == nullptr) crash("Failed to create window!");

    // Red in the lowest byte of each pixel, alpha in the highest.
    SDL_Surface* icon = SDL_CreateRGBSurfaceFrom(const_cast<uint8_t*>(g_iconData.data()), iconSize, iconSize, 32,
                                                 iconSize * 4, 0x000000ff, 0x0000ff00, 0x00ff0000, 0xff000000);
    // A failed icon surface is not fatal: the window keeps its default icon. SDL_SetWindowIcon
    // keeps its own copy, so the surface is freed at once.
    if (icon != nullptr) {
        SDL_SetWindowIcon(m_window, icon);
        SDL_FreeSurface(icon);
    }

    m_instance = std::make_shared<Vk::Instance>(m_window);
    m_surface = std::make_shared<Vk::Surface>(m_window, m_instance);
    m_device = std::make_shared<Vk::Device>(m_instance, m_surface);
    Vk::ShaderModule::createAll(m_device);
    // Bindings 0 to 3 are the colour, normal, light map and specular textures that
    // MaterialTextures::buildDescriptorSet writes into each set.
    materialLayout = Vk::DescriptorSetLayout::Builder()
                         .addBinding(0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT)
                         .addBinding(1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT)
                         .addBinding(2, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT)
                         .addBinding(3, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT)
                         .build(m_device);

    // If the drawable is 0 x 0 here, this only marks the swapchain dirty and builds nothing.
    recreateSwapchain();

    // Resettable buffers, because each frame's command buffer is recorded again on every use.
    m_commandPool = std::make_shared<Vk::CommandPool>(m_device, VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT,
                                                      *m_device->getQueueFamilies().graphicsFamily);
    for (FrameInFlight& frame : m_frames) {
        frame.commandBuffer =
            std::make_shared<Vk::CommandBuffer>(m_device, m_commandPool, VK_COMMAND_BUFFER_LEVEL_PRIMARY);
        frame.imageAvailable = std::make_shared<Vk::Semaphore>(m_device);
        // Created signalled, so a wait on a frame's fence before its first submission returns at
        // once.
        frame.inFlight = std::make_shared<Vk::Fence>(m_device, VK_FENCE_CREATE_SIGNALED_BIT);
    }
    Vk::Sampler::createAll(m_device);
    MaterialTextures::createBuiltIns(*this);
}

GraphicsContext::~GraphicsContext() {
    // Everything below is destroyed only after the GPU has finished with it.
    m_device->waitIdle();
    // GPU jobs that never ran (the program ended between frames) go now,
    // while the device exists: what they hold, such as a chunk mesh waiting
    // for its upload, is released here and retires its buffers into the
    // list released next, not into one already destroyed at exit.
    for (auto job = m_asyncCommandQueue.takeFront(); job; job = m_asyncCommandQueue.takeFront())
        m_numPendingSubmissions.fetch_sub(1);
    // Frees what the dropped jobs retired.
    m_retirement.releaseAll();
    delete m_tooltip;
    m_tooltip = nullptr;
    m_currentFramebuffer.reset();
    m_currentCommandBuffer.reset();
    for (int i = framesInFlight - 1; i >= 0; --i) m_frames[i] = {};
    m_commandPool.reset();
    m_framebuffers.clear();
    m_renderFinished.clear();
    m_guiPipeline.reset();
    m_clearRenderPass.reset();
    m_guiRenderPass.reset();
    // The swapchain goes after the framebuffers and semaphores made for its images.
    m_swapchain.reset();

    // Program-wide objects hold the device too: release them now, while the
    // device, surface and instance still exist and SDL is still up.
    for (auto it = m_shutdownReleases.rbegin(); it != m_shutdownReleases.rend(); ++it) (*it)();
    m_shutdownReleases.clear();
    // A second pass frees what the shutdown releases themselves retired.
    m_retirement.releaseAll();
    // These were all created from the device, so they go before it.
    Vk::Sampler::destroyAll();
    Vk::ShaderModule::destroyAll();
    materialLayout.reset();

    // The reverse of the order of creation: device, then surface, then instance.
    m_device.reset();
    m_surface.reset();
    m_instance.reset();
    // A newer context that has already replaced instance is left in place.
    if (instance == this) instance = nullptr;
}

void GraphicsContext::atShutdown(std::function<void()> release) { m_shutdownReleases.push_back(std::move(release)); }

// m_retirement keeps the object alive past the current frame count, so a frame still in flight can
// go on reading it.
void GraphicsContext::retire(std::shared_ptr<void> object) {
    m_retirement.retire(std::move(object), frameCounter.load());
}

void GraphicsContext::recreateSwapchain() {
    // The old swapchain's images, framebuffers and semaphores may still be in use by submitted
    // frames.
    m_device->waitIdle();
    int width = 0, height = 0;
    SDL_Vulkan_GetDrawableSize(m_window, &width, &height);
    // The drawable can report 0 x 0, for example while the window is minimized; no swapchain can
    // have that size, so the dirty flag stays set and the rebuild is tried again later.
    if (width == 0 || height == 0) {
        m_swapchainDirty = true;
        return;
    }
    // Everything tied to the old images or their format goes before the new swapchain is made.
    m_currentFramebuffer.reset();
    m_framebuffers.clear();
    m_renderFinished.clear();
    m_swapchain.reset();
    m_guiPipeline.reset();
    m_guiRenderPass.reset();

    // Takes the drawable size in pixels, which can differ from the window size on high-DPI
    // displays.
    m_swapchain = std::make_shared<Vk::Swapchain>(m_device, m_surface, width, height);
    buildSwapchainObjects();
}

// The render passes and the pipeline depend on the image format, so they are rebuilt with every
// swapchain. The clear pass leaves the image as a colour attachment, the layout the GUI pass
// expects when it loads the image before handing it on for presentation.
void GraphicsContext::buildSwapchainObjects() {
    VkFormat format = m_swapchain->getImageFormat();
    m_guiRenderPass = Vk::RenderPass::Builder()
                          .addColorAttachment(format, VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE,
                                              VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                              VK_IMAGE_LAYOUT_PRESENT_SRC_KHR)
                          .build(m_device);
    m_clearRenderPass = Vk::RenderPass::Builder()
                            .addColorAttachment(format, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE,
                                                VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
                            .build(m_device);
    // Viewport and scissor are dynamic so that clipViewport can change them during recording. Each
    // quad's GuiRectInfo goes to the vertex stage as a push constant, and set 0 is a material set.
    m_guiPipeline = Vk::Pipeline::Builder()
                        .addShaderStage(VK_SHADER_STAGE_VERTEX_BIT, *Vk::ShaderModule::vert_gui)
                        .addShaderStage(VK_SHADER_STAGE_FRAGMENT_BIT, *Vk::ShaderModule::frag_gui)
                        .addDynamicState(VK_DYNAMIC_STATE_VIEWPORT)
                        .addDynamicState(VK_DYNAMIC_STATE_SCISSOR)
                        .addPushConstantRange(0, sizeof(GuiRectInfo), VK_SHADER_STAGE_VERTEX_BIT)
                        .addDescriptorSetLayout(materialLayout)
                        .addAlphaBlendedAttachment()
                        .build(m_device, m_guiRenderPass);

    // The framebuffers take the swapchain's own extent, which the surface
    // may have chosen apart from the drawable size asked for.
    VkExtent2D extent = m_swapchain->getExtent();
    // One image view, one framebuffer and one render-finished semaphore for each swapchain image,
    // all at the same index.
    for (VkImage image : m_swapchain->images()) {
        auto view = std::make_shared<Vk::ImageView>(m_device, image, format);
        m_framebuffers.push_back(std::make_shared<Vk::Framebuffer>(
            m_device, m_guiRenderPass, std::vector<std::shared_ptr<Vk::ImageView>>{view},
            static_cast<int>(extent.width), static_cast<int>(extent.height)));
        m_renderFinished.push_back(std::make_shared<Vk::Semaphore>(m_device));
    }
}

// Only records the new size; the swapchain is rebuilt when the dirty flag is acted on.
void GraphicsContext::onResized() {
    SDL_GetWindowSize(m_window, &m_width, &m_height);
    m_swapchainDirty = true;
}

// Leaving fullscreen restores the initial size, not the size the window had before fullscreen.
void GraphicsContext::toggleFullscreen() {
    m_fullscreen = !m_fullscreen;
    if (m_fullscreen) {
        SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_VULKAN);
        SDL_GetWindowSize(m_window, &m_width, &m_height);
    } else {
        SDL_SetWindowFullscreen(m_window, SDL_WINDOW_VULKAN);
        m_width = initialWidth;
        m_height = initialHeight;
        SDL_SetWindowSize(m_window, initialWidth, initialHeight);
    }
    m_swapchainDirty = true;
}

std::shared_ptr<Vk::CommandBuffer> GraphicsContext::createAsyncCommandBuffer() {
    // Each buffer gets a fresh pool. Vulkan pools need external synchronization, so loader threads
    // never record into a pool that another thread is using.
    auto pool = std::make_shared<Vk::CommandPool>(m_device, VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT,
                                                  *m_device->getQueueFamilies().graphicsFamily);
    return std::make_shared<Vk::CommandBuffer>(m_device, pool, VK_COMMAND_BUFFER_LEVEL_PRIMARY);
}
