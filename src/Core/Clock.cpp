#include "Core/Clock.h"

#include <chrono>

namespace {
const auto processStart = std::chrono::steady_clock::now();
}

uint64_t getTicksMs() {
    auto elapsed = std::chrono::steady_clock::now() - processStart;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}
