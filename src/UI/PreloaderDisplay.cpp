#include "UI/PreloaderDisplay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include <vulkan/vulkan.h>

#include "Core/Log.h"
#include "Graphics/GraphicsContext.h"
#include "Graphics/Vk/Command.h"
#include "Graphics/Vk/Swapchain.h"
#include "Graphics/WindowIcon.h"

PreloaderDisplay::PreloaderDisplay() = default;

PreloaderDisplay::PreloaderDisplay(std::vector<Task> tasks) : tasks(std::move(tasks)) {}

PreloaderDisplay::~PreloaderDisplay() { stopLoading(); }

void PreloaderDisplay::stopLoading() {
    m_stop.store(true);
    if (m_thread.joinable()) m_thread.join();
}

void PreloaderDisplay::draw(GraphicsContext& context) {
    if (!started) {
        started = true;
        m_thread = std::thread([this] {
            for (Task& task : tasks) {
                if (m_stop.load()) return;
                task(progress);
            }
        });
    }
    drawScreen(context);
    if (isComplete() && !m_completionLogged) {
        m_completionLogged = true;
        Log::info("Preloading complete.");
    }
}

namespace {
// Colours reach the sRGB swapchain as linear values.
float srgbToLinear(uint8_t value) {
    float c = value / 255.0f;
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// Fills rectangles of the open GUI pass's colour attachment, in virtual
// pixels, cut to the swapchain image. Rectangles of one colour are cleared
// together in one command at flush().
class RectFiller {
public:
    explicit RectFiller(GraphicsContext& context) : m_context(context), m_extent(context.swapchain()->getExtent()) {}
    ~RectFiller() { flush(); }

    void fill(int x, int y, int w, int h, float r, float g, float b) {
        int x0 = std::max(0, x * 4), y0 = std::max(0, y * 4);
        int x1 = std::min(static_cast<int>(m_extent.width), (x + w) * 4);
        int y1 = std::min(static_cast<int>(m_extent.height), (y + h) * 4);
        if (x1 <= x0 || y1 <= y0) return;
        VkClearRect rect{};
        rect.rect = {{x0, y0}, {static_cast<uint32_t>(x1 - x0), static_cast<uint32_t>(y1 - y0)}};
        rect.layerCount = 1;
        m_rects[{r, g, b}].push_back(rect);
    }

    // Clears every rectangle so far; later ones land on top.
    void flush() {
        for (const auto& [color, rects] : m_rects) {
            VkClearAttachment attachment{};
            attachment.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
            attachment.colorAttachment = 0;
            attachment.clearValue.color = {{color[0], color[1], color[2], 1.0f}};
            vkCmdClearAttachments(m_context.cmdbuf().inner(), 1, &attachment, static_cast<uint32_t>(rects.size()),
                                  rects.data());
        }
        m_rects.clear();
    }

private:
    GraphicsContext& m_context;
    VkExtent2D m_extent;
    std::map<std::array<float, 3>, std::vector<VkClearRect>> m_rects;
};
}  // namespace

void PreloaderDisplay::drawScreen(GraphicsContext& context) {
    int w = context.getVirtualWidth(), h = context.getVirtualHeight();
    context.clearGui(glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    context.beginGui();
    RectFiller filler(context);

    // The game icon at its texel size, one run of equal texels at a time.
    int iconX = w / 2 - iconSize / 2, iconY = h / 2 - iconSize / 2;
    for (int y = 0; y < iconSize; ++y) {
        int runStart = 0;
        for (int x = 1; x <= iconSize; ++x) {
            const uint8_t* start = &g_iconData[(y * iconSize + runStart) * 4];
            if (x < iconSize && std::equal(start, start + 4, &g_iconData[(y * iconSize + x) * 4])) continue;
            filler.fill(iconX + runStart, iconY + y, x - runStart, 1, srgbToLinear(start[0]), srgbToLinear(start[1]),
                        srgbToLinear(start[2]));
            runStart = x;
        }
    }

    filler.flush();

    int barX = w / 2 - 32, barY = 3 * h / 4 - 2;
    filler.fill(barX, barY, 64, 4, 0.0063f, 0.0063f, 0.0063f);
    filler.flush();
    uint32_t done = progress.load();
    int filled = tasks.empty() ? 64 : static_cast<int>(std::min<uint64_t>(done, tasks.size()) * 64 / tasks.size());
    filler.fill(barX, barY, filled, 4, 0.0707f, 1.0f, 0.0707f);
    filler.flush();
    context.endGui();
}
