#include "Net/ServerLoop.h"

#include <csignal>
#include <thread>

#include "Core/Clock.h"
#include "Core/Log.h"
#include "Core/Program.h"

namespace {
void onInterrupt(int) {
    running.store(false);
}

constexpr uint64_t tickMs = 16;
}

void startServer() {
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    Log::warn("This build has no network listener and no world yet: the server only waits for an interrupt.");
    uint64_t nextTick = getTicksMs() / tickMs * tickMs + tickMs;
    while (running.load()) {
        uint64_t now = getTicksMs();
        if (now < nextTick) {
            std::this_thread::sleep_for(std::chrono::milliseconds(nextTick - now));
            continue;
        }
        nextTick = now / tickMs * tickMs + tickMs;
    }
    Log::info("Server stopped.");
}

bool serverInit() {
    Log::error("The interactive set-up is not available in this build yet.");
    return false;
}
