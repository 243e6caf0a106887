/*
 * A function-local static holds the replacement clock; while it is empty, now() reads getTicksMs
 * cut to 32 bits.
 */
#include "UI/GuiClock.h"

#include "Core/Clock.h"

namespace {
std::function<uint32_t()>& source() {
    static std::function<uint32_t()> clock;
    return clock;
}
}  // namespace

uint32_t GuiClock::now() {
    if (source()) return source()();
    return static_cast<uint32_t>(getTicksMs());
}

void GuiClock::set(std::function<uint32_t()> clock) { source() = std::move(clock); }
