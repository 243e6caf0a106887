#pragma once
// The millisecond clock the widgets read (double clicks), 32 bits like
// SDL_GetTicks. Tests put a clock of their own in its place.
#include <cstdint>
#include <functional>

namespace GuiClock {
uint32_t now();
// An empty function restores the process clock.
void set(std::function<uint32_t()> clock);
}  // namespace GuiClock
