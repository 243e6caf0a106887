#pragma once
// The client's frame and update statistics that the in-game debug text shows:
// averages in whole milliseconds over the last 60 frames and 60 updates.
// Main thread only.
#include <cstdint>

// Adds one presented frame that took `milliseconds`.
void notifyFrameTime(int milliseconds);
// Adds one screen update that took `milliseconds`.
void notifyUpdateTime(int milliseconds);
int getAverageFrameTime();
int getAverageUpdateTime();
// Back to the start values (for tests).
void resetFrameStats();
