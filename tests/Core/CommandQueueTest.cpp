/*
 * Tests CommandQueue: closures added from any thread run against the owner handed to drain or
 * runUntilStopped. Within each producer they keep their order. A closure added while a drain runs
 * is run by that same drain. stop wakes a waiting consumer and ends it, and destroying a queue
 * releases closures it never ran.
 */
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Core/CommandQueue.h"

namespace {
// The owner holds its own queue, so a running closure can add to the queue that runs it.
struct Owner {
    std::vector<std::pair<int, int>> received;  // (producer, sequence)
    CommandQueue<Owner> queue;
};
}

TEST(CommandQueueThreads, ClosuresCrossThreadsInOrderPerProducer) {
    Owner owner;
    constexpr int producers = 4, perProducer = 2000;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&owner, p] {
            for (int i = 0; i < perProducer; ++i) {
                owner.queue.add([p, i](Owner& o) { o.received.emplace_back(p, i); });
            }
        });
    }
    // The owner drains on its own thread while the producers still add.
    for (int spins = 0; spins < 100000 && owner.received.size() < size_t(producers * perProducer); ++spins) {
        // Drains while the producers are still adding, up to 100000 spins.
        owner.queue.drain(owner);
        std::this_thread::yield();
    }
    for (auto& thread : threads) thread.join();
    // The last drain after the joins runs whatever the spinning left behind.
    owner.queue.drain(owner);

    ASSERT_EQ(owner.received.size(), size_t(producers * perProducer));
    std::vector<int> next(producers, 0);
    // Each producer's sequence must run 0, 1, 2 and so on in order, however the producers
    // interleave.
    for (auto [producer, sequence] : owner.received) {
        EXPECT_EQ(sequence, next[producer]);
        next[producer] = sequence + 1;
    }
}

TEST(CommandQueueThreads, WaitingConsumerRunsWorkAndEndsWhenStopped) {
    Owner owner;
    std::atomic<int> ran{0};
    std::thread consumer([&] { owner.queue.runUntilStopped(owner); });
    // Added after the consumer has started, so it must wake up for these closures.
    for (int i = 0; i < 100; ++i) owner.queue.add([&](Owner&) { ran.fetch_add(1); });
    for (int waits = 0; waits < 20000 && ran.load() < 100; ++waits) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(ran.load(), 100);
    // The queue is empty now; clearing the flag must still wake and end it.
    owner.queue.stop();
    consumer.join();
    // After stop and the join, isActive reports false.
    EXPECT_FALSE(owner.queue.isActive());
}

TEST(CommandQueue, ClosureAddedDuringDrainRunsInTheSameDrain) {
    Owner owner;
    owner.queue.add([](Owner& o) {
        o.received.emplace_back(0, 0);
        // Added from inside the running closure; the drain must run it before it returns, leaving
        // size 0.
        o.queue.add([](Owner& again) { again.received.emplace_back(0, 1); });
    });
    owner.queue.drain(owner);
    EXPECT_EQ(owner.received, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}}));
    EXPECT_EQ(owner.queue.size(), 0u);
}

TEST(CommandQueue, DestroyingReleasesQueuedClosuresWithoutRunningThem) {
    auto token = std::make_shared<int>(0);
    bool ran = false;
    {
        CommandQueue<int> queue;
        // The captured copy of token raises use_count to 2 while the closure sits in the queue.
        queue.add([token, &ran](int&) { ran = true; });
        EXPECT_EQ(token.use_count(), 2);
    }
    // Back to 1 after the queue is gone, with ran still false: the closure was released without
    // running.
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_FALSE(ran);
}
