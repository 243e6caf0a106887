// The timing rules of the client's main loop and frame loop.
#include <gtest/gtest.h>

#include "Core/FrameStats.h"
#include "Graphics/GraphicsContext.h"
#include "UI/ClientProgram.h"

namespace {

// The next update is the next multiple of 16 strictly after now, so 16 gives 32 and 1009 gives
// 1024. In the last case the next multiple is 2^32, which wraps to 0 in 32-bit unsigned.
TEST(MainLoop, UpdatesFollowTheSixteenMillisecondGrid) {
    struct Case {
        unsigned now, next;
    };
    for (const Case& c : {Case{0, 16}, Case{15, 16}, Case{16, 32}, Case{1000, 1008}, Case{1009, 1024},
                          Case{0xFFFFFFF5u, 0u}})
        EXPECT_EQ(nextUpdateTime(c.now), c.next) << c.now;
}

// Reset first so samples from an earlier test don't fill the current window.
TEST(FrameStats, AveragesChangeOnlyEverySixtySamples) {
    resetFrameStats();
    for (int i = 0; i < 59; ++i) notifyFrameTime(10);
    // With fewer than 60 samples the average stays at its initial 0.
    EXPECT_EQ(getAverageFrameTime(), 0);
    notifyFrameTime(70);  // 59 * 10 + 70 = 660 over 60 frames
    EXPECT_EQ(getAverageFrameTime(), 11);
    for (int i = 0; i < 59; ++i) notifyFrameTime(1);
    // 59 new samples leave the published 11 in place; the 60th replaces it.
    EXPECT_EQ(getAverageFrameTime(), 11);
    notifyFrameTime(1);
    EXPECT_EQ(getAverageFrameTime(), 1);

    for (int i = 0; i < 60; ++i) notifyUpdateTime(i % 2);  // 30 / 60 truncates
    EXPECT_EQ(getAverageUpdateTime(), 0);
    for (int i = 0; i < 60; ++i) notifyUpdateTime(40);
    EXPECT_EQ(getAverageUpdateTime(), 40);
    // Reset again so later tests start from zero.
    resetFrameStats();
}

TEST(GpuJobs, BudgetDoublesWithEveryTenPendingAndNeverFalls) {
    struct Case {
        int pending;
        uint32_t budget;
    };
    // The budget is 2 to the power pending / 10, capped at 2^31 from 310 on: 25 gives 4 and 40
    // gives 16, and −1 gives 1.
    for (const Case& c : {Case{0, 1}, Case{9, 1}, Case{10, 2}, Case{25, 4}, Case{40, 16}, Case{319, 1u << 31},
                          Case{5000, 1u << 31}, Case{-1, 1}})
        EXPECT_EQ(GraphicsContext::jobBudget(c.pending), c.budget) << c.pending;
    // Across 0..999 the budget must never decrease as pending grows.
    uint32_t previous = 0;
    for (int pending = 0; pending < 1000; ++pending) {
        EXPECT_GE(GraphicsContext::jobBudget(pending), previous) << pending;
        previous = GraphicsContext::jobBudget(pending);
    }
}

}  // namespace
