/*
 * Implements the in-process window fixture and its asset and world helpers. `SetUp` links the
 * assets into the test's directory and points SDL at the private X server before `SDL_Init`, and
 * `TearDown` undoes this in reverse order. The loaders run each task on this thread, then keep
 * drawing frames so the queued uploads finish.
 */
#include "WindowFixture.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "Block/BlockRegistry.h"
#include "Graphics/GraphicsContext.h"
#include "Graphics/WorldAssets.h"
#include "World/World.h"

namespace test {

void InProcessWindow::SetUp() {
    InTempDir::SetUp();
    std::filesystem::create_symlink(KB_ASSETS_DIR, "assets");
    // Environment changes must come before `SDL_Init`, which picks its video driver and display at
    // that point.
    setenv("DISPLAY", x.displayName().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    ASSERT_EQ(SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO), 0) << SDL_GetError();
}

void InProcessWindow::TearDown() {
    SDL_Quit();
    InTempDir::TearDown();
}

void loadAssets(GraphicsContext& context, std::vector<AssetLoadingTask> tasks) {
    std::atomic<unsigned> progress{0};
    for (AssetLoadingTask& task : tasks) task(progress);
    // Each frame drawn lets uploads complete; waiting stops once the counter equals the task count
    // and no submissions are pending, or fails after 120 s.
    ASSERT_TRUE(waitUntil(
        [&] {
            context.drawFrame();
            return progress.load() == tasks.size() && GraphicsContext::getPendingSubmissions() == 0;
        },
        std::chrono::seconds(120)));
}

void loadWorldAssets(GraphicsContext& context, std::vector<AssetLoadingTask> first) {
    appendAtlasTasks(blockRegistry, first);
    loadAssets(context, std::move(first));
    std::vector<AssetLoadingTask> worldTasks;
    appendWorldAssetTasks(worldTasks);
    loadAssets(context, std::move(worldTasks));
}

// The world is taken by value, so `reset` drops this copy; the GPU wait afterwards covers what its
// destruction released.
void closeWorld(GraphicsContext& context, std::shared_ptr<World> world) {
    world->close();
    while (world->isBusy()) context.drawFrame();
    world.reset();
    while (GraphicsContext::getPendingSubmissions() > 0) context.drawFrame();
}

}  // namespace test
