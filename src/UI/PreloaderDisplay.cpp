/*
 * Runs the loading tasks on a single worker thread that starts on the first drawn frame, not at
 * construction, and stops through an atomic flag checked between tasks. The tasks share the atomic
 * progress counter with the drawing thread, which reads it every frame both for the bar and to
 * decide whether loading is complete.
 */
#include "UI/PreloaderDisplay.h"

#include <algorithm>

#include "Core/Log.h"
#include "Graphics/GraphicsContext.h"
#include "Presentation/Material.h"
#include "UI/MainMenuDisplay.h"

PreloaderDisplay::PreloaderDisplay() = default;

PreloaderDisplay::PreloaderDisplay(std::vector<Task> tasks) : tasks(std::move(tasks)) {}

PreloaderDisplay::~PreloaderDisplay() { stopLoading(); }

void PreloaderDisplay::stopLoading() {
    m_stop.store(true);
    // The joinable check lets this run more than once, first from an owner and again from the
    // destructor.
    if (m_thread.joinable()) m_thread.join();
}

void PreloaderDisplay::draw(GraphicsContext& context) {
    drawProgress(context);
    // Completion is counted by the upload jobs, after the thread's last call.
    if (isComplete()) {
        Log::info("Preloading complete.");
        m_currentDisplay = std::make_shared<MainMenuDisplay>();
    }
}

void PreloaderDisplay::drawProgress(GraphicsContext& context) {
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
}

void PreloaderDisplay::drawScreen(GraphicsContext& context) {
    const int w = context.getVirtualWidth(), h = context.getVirtualHeight();
    context.clearGui(glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    context.beginGui();
    GraphicsContext::color = {1, 1, 1, 1};
    context.drawMaterial(Material::internalGameIcon, w / 2 - 32, h / 2 - 32);
    const int barX = w / 2 - 32, barY = 3 * h / 4 - 2;
    GraphicsContext::color = {0.0063f, 0.0063f, 0.0063f, 1};
    context.drawRect(barX, barY, 64, 4);
    GraphicsContext::color = {0.0707f, 1, 0.0707f, 1};
    context.drawRect(barX, barY, barWidth(progress.load(), tasks.size()), 4);
    context.endGui();
}

int PreloaderDisplay::barWidth(uint64_t done, uint64_t total) {
    // Example: 3 of 8 tasks give 3 * 64 / 8 = 24. A done count above the total is capped at the
    // full 64, and an empty task list also shows a full bar.
    return total == 0 ? 64 : static_cast<int>(std::min(done, total) * 64 / total);
}
