/*
 * Keeps running sums of frame and update times, and every 60 samples replaces each published
 * average with the sum divided by 60 and starts over, so the averages change in steps rather than
 * sliding.
 */
#include "Core/FrameStats.h"

namespace {
int32_t totalFrameTime = 0;
int32_t numFrames = 0;
int32_t averageFrameTime = 0;
int32_t totalUpdateTime = 0;
int32_t numUpdates = 0;
int32_t averageUpdateTime = 0;

constexpr int32_t samplesPerAverage = 60;
}  // namespace

void notifyFrameTime(int milliseconds) {
    totalFrameTime += milliseconds;
    if (++numFrames == samplesPerAverage) {
        // Integer division truncates: 60 frames summing to 1019 ms give 16.
        averageFrameTime = totalFrameTime / samplesPerAverage;
        totalFrameTime = 0;
        numFrames = 0;
    }
}

void notifyUpdateTime(int milliseconds) {
    totalUpdateTime += milliseconds;
    if (++numUpdates == samplesPerAverage) {
        averageUpdateTime = totalUpdateTime / samplesPerAverage;
        totalUpdateTime = 0;
        numUpdates = 0;
    }
}

int getAverageFrameTime() { return averageFrameTime; }
int getAverageUpdateTime() { return averageUpdateTime; }

void resetFrameStats() {
    totalFrameTime = numFrames = averageFrameTime = 0;
    totalUpdateTime = numUpdates = averageUpdateTime = 0;
}
