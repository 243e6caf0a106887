#include "UI/ClientProgram.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <SDL2/SDL.h>

#include "Audio/AudioManager.h"
#include "Core/FrameStats.h"
#include "Core/Log.h"
#include "Core/Program.h"
#include "Core/Startup.h"
#include "Graphics/GraphicsContext.h"
#include "Net/ServerSessions.h"
#include "UI/ClosingWorlds.h"
#include "UI/ConnectionWorkers.h"
#include "UI/Display.h"
#include "UI/GraphicsContextPainter.h"
#include "UI/PreloaderDisplay.h"
#include "UI/RenderBenchDisplay.h"
#include "UI/WorldDisplay.h"
#include "Block/BlockRegistry.h"
#include "Graphics/AssetLoading.h"
#include "Graphics/WorldAssets.h"
#include "Graphics/WorldDrawing.h"
#include "World/GameContent.h"
#include "World/LocalWorld.h"

unsigned nextUpdateTime(unsigned now) { return (now & ~15u) + 16; }

namespace {
// Benchmark hooks: KETTLEBRIM_RUN_SECONDS ends the main loop after that many
// seconds; KETTLEBRIM_FRAME_LOG names a file that receives the time between
// consecutive presented frames, in milliseconds, one per line.
class FrameRecorder {
public:
    FrameRecorder() {
        if (const char* seconds = std::getenv("KETTLEBRIM_RUN_SECONDS"))
            m_runFor = std::chrono::milliseconds(static_cast<int64_t>(std::atof(seconds) * 1000));
        if (const char* path = std::getenv("KETTLEBRIM_FRAME_LOG")) m_path = path;
        m_start = Clock::now();
    }
    ~FrameRecorder() {
        if (m_path.empty()) return;
        std::ofstream out(m_path, std::ios::trunc);
        for (double ms : m_intervals) out << ms << '\n';
    }

    void framePresented() {
        if (m_path.empty()) return;
        auto now = Clock::now();
        if (m_hasLast) m_intervals.push_back(std::chrono::duration<double, std::milli>(now - m_last).count());
        m_last = now;
        m_hasLast = true;
    }
    bool timeIsUp() const { return m_runFor.count() > 0 && Clock::now() - m_start >= m_runFor; }

private:
    using Clock = std::chrono::steady_clock;
    std::chrono::milliseconds m_runFor{0};
    std::string m_path;
    std::vector<double> m_intervals;
    Clock::time_point m_start, m_last;
    bool m_hasLast = false;
};

// Test hook: KETTLEBRIM_HOLD_FINAL_SAVE names a file; a world's final save
// waits (at most two minutes) until that file exists, so that a test sees
// what the window does meanwhile.
void installFinalSaveHold() {
    const char* path = std::getenv("KETTLEBRIM_HOLD_FINAL_SAVE");
    if (path == nullptr) return;
    LocalWorld::beforeFinalSave = [file = std::string(path)] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
}

// Whether the main loop may end now that the program is to end. In game the
// world is left as a closed window leaves it; a left world still saving keeps
// the window drawing and answering until it is done.
bool readyToEnd() {
    if (auto game = std::dynamic_pointer_cast<WorldDisplay>(Display::getCurrent())) game->quitGame();
    return !ClosingWorlds::anyBusy();
}

void runMainLoop(GraphicsContext& context) {
    FrameRecorder recorder;
    unsigned nextUpdate = 0;
    while (running.load() || !readyToEnd()) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            std::shared_ptr<Display> screen = Display::getCurrent();
            if (screen) screen->onEvent(event);
        }
        if (SDL_GetTicks() > nextUpdate) {
            std::shared_ptr<Display> screen = Display::getCurrent();
            unsigned t0 = SDL_GetTicks();
            if (screen) screen->update();
            ClosingWorlds::anyBusy();  // lets the worlds whose final save has ended go
            notifyUpdateTime(static_cast<int>(SDL_GetTicks() - t0));
            nextUpdate = nextUpdateTime(SDL_GetTicks());
        }
        if (context.drawFrame()) recorder.framePresented();
        if (recorder.timeIsUp()) endGame();
    }
}

// The current screen goes before the graphics context: a loading screen's
// thread is stopped between tasks and joined, and every GPU object a screen
// holds is released while the device still exists. (No world is left in
// game or saving by then: see readyToEnd.)
void releaseCurrentScreen() {
    if (auto* preloader = dynamic_cast<PreloaderDisplay*>(Display::m_currentDisplay.get())) preloader->stopLoading();
    Display::m_currentDisplay.reset();
}

// A log-in still under way may be about to store its session in
// "servers.dat" (written to a temporary file and renamed, so never torn):
// give it a moment, but never hold the exit for a connect that hangs.
constexpr auto connectionWorkerWait = std::chrono::seconds(5);

// Starts SDL's timer and video. Without a display SDL would fall back to its
// window-less drivers, where no game window can open: that counts as a
// failed start unless SDL_VIDEODRIVER asked for such a driver.
bool startSdl() {
    std::string reason;
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) < 0) {
        reason = SDL_GetError();
    } else {
        std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        if (std::getenv("SDL_VIDEODRIVER") == nullptr && (driver == "offscreen" || driver == "dummy")) {
            SDL_Quit();
            reason = "no display found";
        }
    }
    if (reason.empty()) return true;
    std::cerr << "kettlebrim-client: cannot open a window: " << reason << std::endl;
    return false;
}
}  // namespace

int runClient() {
    programKind = ProgramKind::Client;
    startCoreServices();
    GameContent content;
    // A server that drops the connection must give the user an error
    // message, not end the program.
    std::signal(SIGPIPE, SIG_IGN);

    initServerSessionTable();
    GraphicsContextPainter::installItemIcons();

    installFinalSaveHold();
    if (!startSdl()) return 1;
    AudioManager::init();
    {
        GraphicsContext context;
        std::vector<PreloaderDisplay::Task> tasks;
        appendMaterialTasks(tasks);
        appendSoundTasks(tasks);
        appendAtlasTasks(blockRegistry, tasks);
        appendWorldAssetTasks(tasks);
        WorldDrawing::install();
        auto preloader = std::make_shared<PreloaderDisplay>(std::move(tasks));
        if (std::getenv("KETTLEBRIM_RENDER_BENCH") != nullptr) {
            Display::m_currentDisplay = std::make_shared<RenderBenchDisplay>(preloader);
        } else {
            Display::m_currentDisplay = preloader;
        }
        SDL_ShowCursor(0);
        runMainLoop(context);
        releaseCurrentScreen();
    }
    if (!waitForConnectionWorkers(connectionWorkerWait)) Log::warn("A server connection was still under way at exit.");
    AudioManager::shutdown();
    SDL_Quit();
    return 0;
}
