#pragma once
// The loading screen, the client's first screen: runs the loading tasks on a
// thread of its own while it shows the game icon and a progress bar, and
// opens the main menu once every task has reported completion.
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "UI/Display.h"

class PreloaderDisplay : public Display {
public:
    // A loading task adds exactly 1 to the counter when its work is done,
    // possibly later and from another thread (an upload job).
    using Task = std::function<void(std::atomic<uint32_t>& progress)>;

    PreloaderDisplay();
    explicit PreloaderDisplay(std::vector<Task> tasks);
    // Stops the loading thread after the task it is in, and joins it.
    ~PreloaderDisplay() override;

    // Shows the loading screen, then the main menu once loading is done.
    void draw(GraphicsContext& context) override;
    void update() override {}
    // The loading screen alone (starting the loading thread on first use),
    // for a screen that decides itself what follows the loading.
    void drawProgress(GraphicsContext& context);

    // Stops the loading thread between tasks and waits for it.
    void stopLoading();
    bool isComplete() const { return progress.load() >= tasks.size(); }
    // The progress bar's filled width (of 64) with `done` of `total` tasks.
    static int barWidth(uint64_t done, uint64_t total);

    std::vector<Task> tasks;
    std::atomic<uint32_t> progress{0};
    bool started = false;

private:
    void drawScreen(GraphicsContext& context);

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};
