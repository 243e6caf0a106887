#pragma once
// The millisecond clock of both programs: milliseconds since the process
// started, like SDL_GetTicks, but usable in the server without SDL.
#include <cstdint>

uint64_t getTicksMs();
