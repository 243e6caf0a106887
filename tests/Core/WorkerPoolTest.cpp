/*
 * Tests how WorkerQueues maps a priority to a bucket and which queued task it picks next, then
 * runs real WorkerPools to check dispatch order, round-robin placement across the 32-bit task
 * counter's wrap, the pending count, the pool size choice and the crash on a bad priority class.
 * The thread tests share waitIdle, which polls pendingTasks so a test can assert on results only
 * after the workers have finished.
 */
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Core/Log.h"
#include "Core/WorkerPool.h"
#include "TestSupport.h"

namespace {
using WorkerPoolInTempDir = test::InTempDir;

// Waits (bounded) until the pool has finished everything dispatched to it.
bool waitIdle(const WorkerPool& pool) {
    // Polls once a millisecond for roughly ten seconds at most, so a stuck pool fails the
    // assertion instead of hanging the test.
    for (int i = 0; i < 10000 && pool.pendingTasks() != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pool.pendingTasks() == 0;
}
}

TEST(WorkerQueues, BucketOfPriority) {
    struct Case {
        float priority;
        int bucket;
    };
    // The expected buckets match priority times 32 rounded down and clamped to 0..31: 0.5 gives
    // 16, 0.03 gives 0.96 and so 0, 0.999 gives 31.97 and so 31, while 7 and −1 clamp to 31 and 0.
    for (Case c : {Case{0.0f, 0}, Case{0.03f, 0}, Case{0.5f, 16}, Case{0.999f, 31}, Case{1.0f, 31}, Case{7.0f, 31},
                   Case{-1.0f, 0}}) {
        EXPECT_EQ(WorkerQueues::bucketOf(c.priority), c.bucket) << c.priority;
    }
}

TEST(WorkerQueues, FifoGetsEveryFifthTurnWhenBothKindsWait) {
    WorkerQueues queues;
    std::string order;
    auto tag = [&](char kind) { return [&order, kind] { order.push_back(kind); }; };
    // The last choice found the first-in first-out list empty.
    queues.push(tag('x'), 0.5f, PriorityClass::Primary);
    // Running 'x' leaves the queues in the state the comment above describes; its mark is then
    // cleared so only the mixed batch is compared.
    queues.pickNext()();
    order.clear();
    for (int i = 0; i < 10; ++i) {
        queues.push(tag('B'), 0.5f, PriorityClass::Secondary);
        queues.push(tag('F'), 0.0f, PriorityClass::Fifo);
    }
    while (Task task = queues.pickNext()) task();
    // Counting the earlier 'x' as pick 1, F runs at picks 5 and 10; once the ten B tasks are gone
    // the remaining eight F tasks run back to back.
    EXPECT_EQ(order, "BBBFBBBBFBBBFFFFFFFF");
    EXPECT_TRUE(queues.empty());
}

TEST(WorkerQueues, PrimaryBeforeSecondaryAndBucketsInOrder) {
    WorkerQueues queues;
    std::string order;
    auto tag = [&](char kind) { return [&order, kind] { order.push_back(kind); }; };
    queues.push(tag('s'), 0.0f, PriorityClass::Secondary);
    queues.push(tag('c'), 0.999f, PriorityClass::Primary);
    queues.push(tag('a'), 0.03f, PriorityClass::Primary);
    queues.push(tag('b'), 0.03f, PriorityClass::Primary);
    while (Task task = queues.pickNext()) task();
    // Primary outranks Secondary even at a worse priority; within Primary bucket 0 (0.03) runs
    // before bucket 31 (0.999), and tasks in the same bucket keep their push order, 'a' before
    // 'b'.
    EXPECT_EQ(order, "abcs");
}

TEST(WorkerPoolThreads, OneWorkerRunsFifoTasksInDispatchOrder) {
    // With a single worker the FIFO tasks run one after another in dispatch order; the 1.0
    // priority does not reorder them.
    WorkerPool pool(1);
    std::mutex mutex;
    std::vector<int> ran;
    for (int i = 0; i < 200; ++i) {
        pool.dispatch([&, i] {
            std::lock_guard lock(mutex);
            ran.push_back(i);
        }, 1.0f, PriorityClass::Fifo);
    }
    ASSERT_TRUE(waitIdle(pool));
    std::vector<int> expected(200);
    for (int i = 0; i < 200; ++i) expected[i] = i;
    // Taking the lock after waitIdle makes the worker's writes to ran visible to this thread.
    std::lock_guard lock(mutex);
    EXPECT_EQ(ran, expected);
}

TEST(WorkerPoolThreads, RoundRobinAcrossTheCounterWrap) {
    WorkerPool pool(3);
    std::mutex mutex;
    std::vector<std::thread::id> ids;
    auto runBatch = [&](int count) {
        std::vector<std::thread::id> batch(count);
        for (int i = 0; i < count; ++i) {
            pool.dispatch([&, i] {
                std::lock_guard lock(mutex);
                batch[i] = std::this_thread::get_id();
            }, 0.0f, PriorityClass::Primary);
        }
        EXPECT_TRUE(waitIdle(pool));
        std::lock_guard lock(mutex);
        return batch;
    };
    std::vector<std::thread::id> first = runBatch(4);  // workers 0, 1, 2, 0
    EXPECT_NE(first[0], first[1]);
    EXPECT_NE(first[1], first[2]);
    EXPECT_NE(first[0], first[2]);
    // Task 3 mod 3 is 0, so it lands on the same thread as task 0.
    EXPECT_EQ(first[3], first[0]);

    // 2^32 − 2 and 2^32 − 1 go to workers 2 and 0; after the wrap 0 and 1 go
    // to workers 0 and 1.
    pool.setNextTaskNum(UINT32_MAX - 1);
    // Without the wrap, 2^32 mod 3 is 1 and the third task would go to worker 1; expecting worker
    // 0 checks that the counter really wraps at 32 bits.
    std::vector<std::thread::id> wrapped = runBatch(4);
    EXPECT_EQ(wrapped[0], first[2]);
    EXPECT_EQ(wrapped[1], first[0]);
    EXPECT_EQ(wrapped[2], first[0]);
    EXPECT_EQ(wrapped[3], first[1]);
}

TEST(WorkerPoolThreads, PendingCountCoversQueuedAndRunningTasks) {
    WorkerPool pool(2);
    std::mutex gate;
    // The test thread holds the gate, so no task can finish until it is unlocked.
    gate.lock();
    for (int i = 0; i < 6; ++i) {
        pool.dispatch([&] { std::lock_guard lock(gate); }, 0.5f, PriorityClass::Secondary);
    }
    // Whether or not the two workers have taken tasks yet, all six count: the two running ones are
    // blocked on the gate and the other four wait in the queues.
    EXPECT_EQ(pool.pendingTasks(), 6);
    gate.unlock();
    EXPECT_TRUE(waitIdle(pool));
}

TEST(WorkerPool, SizeFromSettingOrHardware) {
    struct Case {
        std::optional<int32_t> configured;
        unsigned hardware;
        int workers;
        const char* message;
        bool failed;
    };
    // Hardware 8 gives 7 workers and hardware 1 still gives 1; a hardware count of 0 falls back to
    // 2 and sets detectionFailed; a configured value overrides the hardware count.
    for (const Case& c : {
             Case{std::nullopt, 8, 7, "Using 7 async threads, based on hardware.", false},
             Case{std::nullopt, 1, 1, "Using 1 async threads, based on hardware.", false},
             Case{std::nullopt, 0, 2, "Failed to detect the number of hardware threads; will use 2 async threads as fallback.",
                  true},
             Case{4, 8, 4, "Using 4 async threads, based on the 'numAsyncThreads' setting.", false},
         }) {
        PoolSize size = choosePoolSize(c.configured, c.hardware);
        EXPECT_EQ(size.workers, c.workers);
        EXPECT_EQ(size.message, c.message);
        EXPECT_EQ(size.detectionFailed, c.failed);
    }
}

TEST_F(WorkerPoolInTempDir, InvalidPriorityClassCrashes) {
    EXPECT_DEATH(
        {
            Log::init();
            WorkerPool pool(1);
            pool.dispatch([] {}, 0.0f, static_cast<PriorityClass>(7));
        },
        "");
    // The death block runs in a child process, so this reads the log that the child wrote in the
    // fixture's temporary directory before it crashed.
    EXPECT_NE(test::readFile("kettlebrim-client.log").find("[CRASH] Invalid priority class!"), std::string::npos);
}
