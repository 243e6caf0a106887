#pragma once
// The millisecond clock of both programs: milliseconds since the process
// started, like SDL_GetTicks, but usable in the server without SDL.
#include <cstdint>

uint64_t getTicksMs();

// While one exists, getTicksMs() reads the time it is set to instead of the
// steady clock, on every thread: for tests that step time themselves rather
// than race the wall clock. One at a time.
class ManualClock {
public:
    explicit ManualClock(uint64_t startMs);
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    void advance(uint64_t ms);
};
