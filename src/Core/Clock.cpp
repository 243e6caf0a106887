/*
 * Serves getTicksMs from either the steady clock or a single shared manual time that ManualClock
 * sets, steps and clears.
 */
#include "Core/Clock.h"

#include <atomic>
#include <chrono>

namespace {
const auto processStart = std::chrono::steady_clock::now();
// The manual time, or -1 while no manual clock exists.
std::atomic<int64_t> manualMs{-1};
}

uint64_t getTicksMs() {
    const int64_t manual = manualMs.load(std::memory_order_relaxed);
    // A manual value of 0 or more takes precedence over the steady clock.
    if (manual >= 0) return static_cast<uint64_t>(manual);
    auto elapsed = std::chrono::steady_clock::now() - processStart;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

ManualClock::ManualClock(uint64_t startMs) { manualMs.store(static_cast<int64_t>(startMs)); }

ManualClock::~ManualClock() { manualMs.store(-1); }

// fetch_add is atomic, so steps from several threads are all kept.
void ManualClock::advance(uint64_t ms) { manualMs.fetch_add(static_cast<int64_t>(ms)); }
