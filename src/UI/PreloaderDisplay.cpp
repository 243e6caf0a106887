#include "UI/PreloaderDisplay.h"

#include <algorithm>

#include "Core/Log.h"
#include "Graphics/GraphicsContext.h"
#include "Graphics/WindowIcon.h"
#include "Presentation/Material.h"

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

void PreloaderDisplay::drawScreen(GraphicsContext& context) {
    int w = context.getVirtualWidth(), h = context.getVirtualHeight();
    context.clearGui(glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    context.beginGui();

    GraphicsContext::color = glm::vec4(1.0f);
    context.drawMaterial(Material::internalGameIcon, w / 2 - iconSize / 2, h / 2 - iconSize / 2);

    int barX = w / 2 - 32, barY = 3 * h / 4 - 2;
    GraphicsContext::color = glm::vec4(0.0063f, 0.0063f, 0.0063f, 1.0f);
    context.drawRect(barX, barY, 64, 4);
    uint32_t done = progress.load();
    int filled = tasks.empty() ? 64 : static_cast<int>(std::min<uint64_t>(done, tasks.size()) * 64 / tasks.size());
    GraphicsContext::color = glm::vec4(0.0707f, 1.0f, 0.0707f, 1.0f);
    context.drawRect(barX, barY, filled, 4);
    context.endGui();
}
