#pragma once
// The client's one render context: the game window, the Vulkan instance,
// surface, device and swapchain, the two frames in flight, the GUI render
// passes and pipeline, and the GPU job queue by which other threads hand
// finished upload work to the main thread.
//
// Meshes reach it as the simulation's plain records (Presentation/MeshRecords.h).
// The GPU objects are named only by forward declaration, so the header pulls
// in no Vulkan or SDL header.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <memory>
#include <vector>

#include <glm/vec4.hpp>

#include "Core/CommandQueue.h"
#include "Graphics/FrameRetirement.h"
#include "UI/GuiViewport.h"
#include "Presentation/FrameCounter.h"
#include "Presentation/MeshRecords.h"

struct SDL_Window;
class ToolTip;
class Material;

namespace Vk {
class Instance;
class Surface;
class Device;
class Swapchain;
class RenderPass;
class Pipeline;
class Framebuffer;
class CommandPool;
class CommandBuffer;
class Semaphore;
class Fence;
class DescriptorSetLayout;
}  // namespace Vk

class GraphicsContext {
public:
    // The mesh records, as the simulation writes them.
    using WorldVertex = ::WorldVertex;
    using LightSource = ::LightSource;

    // The push constants of one GUI quad, 48 bytes (within the 128 bytes
    // every Vulkan device offers). A GUI quad is only ever scaled and moved,
    // so each transform of the unit square is kept as
    // (scale x, scale y, offset x, offset y):
    //   clip position = corner * rectMatrix.xy + rectMatrix.zw
    //   texture coordinates = corner * texMatrix.xy + texMatrix.zw
    struct GuiRectInfo {
        glm::vec4 rectMatrix{};
        glm::vec4 texMatrix{};
        glm::vec4 color{};
    };

    // A GUI clip rectangle in virtual pixels (4 by 4 window pixels), from the
    // window's top-left corner, y downward.
    struct VirtualViewport {
        int x = 0, y = 0, width = 0, height = 0;
        // Sets the command buffer's viewport to this rectangle in window
        // pixels; does nothing for an empty rectangle.
        void apply(Vk::CommandBuffer& commandBuffer) const;
    };

    struct FrameInFlight {
        std::shared_ptr<Vk::CommandBuffer> commandBuffer;
        std::shared_ptr<Vk::Semaphore> imageAvailable;
        std::shared_ptr<Vk::Fence> inFlight;  // created signalled
    };

    static constexpr int initialWidth = 1000;
    static constexpr int initialHeight = 800;
    static constexpr int framesInFlight = 2;

    // Opens the window and builds every GPU object; a failure ends the program.
    GraphicsContext();
    // Waits for the device, then releases everything, the program-wide GPU
    // objects included, before the device, surface and instance go.
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    // Runs a budget of queued GPU jobs, then draws and presents one frame
    // when the next frame slot and a swapchain image are free. Never blocks
    // on the GPU. True when a frame was presented. Main thread only.
    bool drawFrame();
    // Posts a job that the main thread runs in a later drawFrame, before that
    // frame's recording. Any thread.
    static void onNextFrame(std::function<void(GraphicsContext&)> job);
    // A primary command buffer from a pool of its own, for recording uploads
    // on another thread. Any thread.
    std::shared_ptr<Vk::CommandBuffer> createAsyncCommandBuffer();

    void recreateSwapchain();
    void onResized();
    void toggleFullscreen();

    // Registers a release of program-wide GPU objects (static materials,
    // models, the sky) that the destructor runs after the device is idle and
    // before the device goes. Main thread.
    static void atShutdown(std::function<void()> release);
    // Releases a GPU object once every frame begun so far has completed:
    // for buffers and images that a frame in flight may still read. Any
    // thread.
    static void retire(std::shared_ptr<void> object);

    // GUI frame structure (drawing calls go between beginGui and endGui).
    void clearGui(glm::vec4 color);
    void beginGui();
    void endGui();
    int getVirtualWidth() const { return m_width / 4; }
    int getVirtualHeight() const { return m_height / 4; }

    // GUI drawing in virtual pixels relative to the top viewport's top-left
    // corner, tinted by `color`; nothing is drawn while the top viewport has
    // no area. Only inside the current screen's draw, between beginGui and
    // endGui.
    void drawRect(int x, int y, int w, int h);
    // The whole material at its texel size.
    void drawMaterial(Material& material, int x, int y);
    // Its top-left w x h texels, unscaled (the texture repeats beyond its edge).
    void drawMaterial(Material& material, int x, int y, int w, int h);
    // Texels (sx, sy, sw, sh) stretched over (x, y, w, h).
    void drawMaterial(Material& material, int sx, int sy, int sw, int sh, int x, int y, int w, int h);
    // Text in a font of 32 x 3 glyph cells (UI/GuiText.h has the pen rules).
    void drawText(Material& font, int x, int y, const std::string& text, bool masked);
    static glm::ivec2 measureText(const Material& font, const std::string& text);
    // The viewport stack (UI/GuiViewport.h has the clip rule); a viewport
    // with area becomes the Vulkan viewport, an empty one hides all drawing.
    void pushViewport();
    void clipViewport(glm::ivec2 offset, glm::ivec2 size);
    void popViewport();
    const GuiViewport& topViewport() const { return m_viewports.top(); }
    // The clip-space transform of a rectangle in the top viewport.
    glm::vec4 makeRectMatrix(int x, int y, int w, int h) const;
    // Pushes one quad's record and draws it with whatever material set the
    // caller bound; nothing while the top viewport has no area.
    void drawGuiRect(const GuiRectInfo& info);
    // The frame's tool tip: a new empty one replaces any earlier one of the
    // frame; the context owns it until the next call or beginGui.
    ToolTip* createToolTip();
    ToolTip* frameToolTip() const { return m_tooltip; }
    // Draws the frame's tool tip, if a widget made one, with its box's
    // top-left corner at (x, y) (UI/ToolTipBox.h).
    void drawToolTip(int x, int y);

    std::shared_ptr<Vk::Swapchain> swapchain() const { return m_swapchain; }
    Vk::CommandBuffer& cmdbuf() const { return *m_currentCommandBuffer; }
    Vk::Framebuffer& framebuffer() const { return *m_currentFramebuffer; }
    std::shared_ptr<Vk::Device> getDevice() const { return m_device; }
    SDL_Window* getWindow() const { return m_window; }
    Vk::Pipeline& guiPipeline() const { return *m_guiPipeline; }
    int getThisFrameIndex() const { return m_thisFrame; }
    int getWindowWidth() const { return m_width; }
    int getWindowHeight() const { return m_height; }
    bool isFullscreen() const { return m_fullscreen; }
    static int getPendingSubmissions() { return m_numPendingSubmissions.load(); }
    // Frames begun so far.
    static uint64_t getFrameCounter() { return frameCounter.load(); }
    // What the last presented frame cost the main thread: its CPU time
    // (thread clock) from the start of drawFrame to the present, the heap
    // allocations it made (counted in the client program only) and the
    // draw calls it recorded (benchmarks).
    struct FrameCost {
        double cpuMs = 0.0;
        uint64_t allocations = 0;
        uint32_t drawCalls = 0;
    };
    const FrameCost& lastFrameCost() const { return m_lastFrameCost; }

    // How many GPU jobs one frame runs with `pending` jobs waiting: doubles
    // with every ten, and never falls as the backlog grows.
    static uint32_t jobBudget(int pending);

    static GraphicsContext* instance;
    static glm::vec4 color;
    static std::shared_ptr<Vk::DescriptorSetLayout> materialLayout;
    static std::atomic<int32_t> m_numPendingSubmissions;
    static CommandQueue<GraphicsContext> m_asyncCommandQueue;

protected:
    // The GUI viewport stack and the frame's tool tip, for the GUI drawing calls.
    GuiViewportStack m_viewports;
    ToolTip* m_tooltip = nullptr;

private:
    void runJobs();
    // The textured quad behind every GUI drawing call.
    void drawQuad(Material& material, float sx, float sy, float sw, float sh, int x, int y, int w, int h);
    void buildSwapchainObjects();

    SDL_Window* m_window = nullptr;
    std::shared_ptr<Vk::Instance> m_instance;
    std::shared_ptr<Vk::Surface> m_surface;
    std::shared_ptr<Vk::Device> m_device;
    std::shared_ptr<Vk::Swapchain> m_swapchain;
    std::shared_ptr<Vk::RenderPass> m_guiRenderPass;
    std::shared_ptr<Vk::RenderPass> m_clearRenderPass;
    std::shared_ptr<Vk::Pipeline> m_guiPipeline;
    std::vector<std::shared_ptr<Vk::Framebuffer>> m_framebuffers;
    // One per swapchain image: presentation of an image may still wait on
    // it after that frame slot's fence has signalled.
    std::vector<std::shared_ptr<Vk::Semaphore>> m_renderFinished;
    std::shared_ptr<Vk::CommandPool> m_commandPool;
    std::array<FrameInFlight, framesInFlight> m_frames;
    std::shared_ptr<Vk::CommandBuffer> m_currentCommandBuffer;
    std::shared_ptr<Vk::Framebuffer> m_currentFramebuffer;
    int m_nextFrame = 0;
    int m_thisFrame = 0;
    int m_width = initialWidth;
    int m_height = initialHeight;
    bool m_fullscreen = false;
    bool m_swapchainDirty = false;
    FrameCost m_lastFrameCost;

    static std::vector<std::function<void()>> m_shutdownReleases;
    static FrameRetirement m_retirement;
};

static_assert(sizeof(GraphicsContext::GuiRectInfo) <= 128);
