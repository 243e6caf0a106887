// Generation on several threads at once. Names carry "Threads" so that the
// ThreadSanitizer build runs them.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "Core/WorkerPool.h"
#include "WorldGenDigest.h"

// A fresh generator on 8 workers, each taking the next chunk in order, as a
// new world starts: all of them ask for the first region's grids at once and
// share computing them.
TEST(WorldGenThreads, EightWorkersAtOnceGiveTheCellsOfOneWorker) {
    const auto origins = test::digestChunkOrigins();
    auto sequential = test::makeGenerator(test::digestSeed);
    std::vector<ChunkCells> inOrder;
    for (const auto& o : origins) inOrder.push_back(test::generated(*sequential, o[0], o[1], o[2]));

    auto parallel = test::makeGenerator(test::digestSeed);
    std::vector<std::unique_ptr<ChunkCells>> results(origins.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([&] {
            for (size_t i; (i = next.fetch_add(1)) < origins.size();) {
                results[i] = std::make_unique<ChunkCells>(test::generated(*parallel, origins[i][0], origins[i][1], origins[i][2]));
            }
        });
    }
    for (auto& worker : workers) worker.join();
    std::vector<ChunkCells> got;
    for (auto& chunk : results) got.push_back(*chunk);
    EXPECT_EQ(test::digestOf(got), test::digestOf(inOrder));
    // Workers enter the grids they are about to need before they wait for
    // any, and help with whichever are under way: still each grid is
    // computed once, the same ones as by one worker.
    EXPECT_EQ(parallel->terrain.cache().computations(), sequential->terrain.cache().computations());
    EXPECT_EQ(parallel->tunnels.cache().computations(), sequential->tunnels.cache().computations());
}

TEST(WorldGenThreads, ShuffledParallelGenerationMatchesOneWorkerInOrder) {
    const auto origins = test::digestChunkOrigins();
    ASSERT_EQ(origins.size(), 1000u);

    auto sequential = test::makeGenerator(test::digestSeed);
    std::vector<ChunkCells> inOrder;
    for (const auto& o : origins) inOrder.push_back(test::generated(*sequential, o[0], o[1], o[2]));

    auto parallel = test::makeGenerator(test::digestSeed);
    std::vector<size_t> order(origins.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(2024));
    std::vector<std::unique_ptr<ChunkCells>> results(origins.size());
    {
        WorkerPool pool(8);
        std::atomic<int> done{0};
        for (size_t index : order) {
            pool.dispatch(
                [&, index] {
                    const auto& o = origins[index];
                    results[index] = std::make_unique<ChunkCells>(test::generated(*parallel, o[0], o[1], o[2]));
                    done.fetch_add(1, std::memory_order_release);
                },
                0, PriorityClass::Fifo);
        }
        while (done.load(std::memory_order_acquire) < int(origins.size())) std::this_thread::yield();
    }
    std::vector<ChunkCells> shuffled;
    for (auto& chunk : results) shuffled.push_back(*chunk);
    EXPECT_EQ(test::digestOf(shuffled), test::digestOf(inOrder));
    EXPECT_EQ(test::digestOf(inOrder), test::pinnedDigest);
}

TEST(WorldGenThreads, TinyCachesUnderContentionGiveTheSameCells) {
    auto reference = test::makeGenerator(77);
    auto contended = test::makeGenerator(77, {1, 1});
    std::vector<std::array<int, 3>> origins;
    for (int i = 0; i < 96; ++i) origins.push_back({(i % 4) * 256 - 512 + 16 * (i % 3), (i / 4 % 3) * 256, i % 2 ? 0 : -48});
    std::vector<ChunkCells> expected;
    for (const auto& o : origins) expected.push_back(test::generated(*reference, o[0], o[1], o[2]));

    std::vector<std::unique_ptr<ChunkCells>> results(origins.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (size_t i; (i = next.fetch_add(1)) < origins.size();) {
                results[i] = std::make_unique<ChunkCells>(test::generated(*contended, origins[i][0], origins[i][1], origins[i][2]));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    std::vector<ChunkCells> got;
    for (auto& chunk : results) got.push_back(*chunk);
    EXPECT_EQ(test::digestOf(got), test::digestOf(expected));
    EXPECT_LE(contended->tunnels.cache().size(), 1u);
}

TEST(RegionCacheThreads, EachRegionIsComputedOnceAndSeenComplete) {
    struct Grid {
        std::vector<int> values;
        size_t bytes() const { return values.size() * sizeof(int); }
    };
    RegionCache<Grid> cache(64);
    std::atomic<int> computations{0};
    std::vector<std::thread> threads;
    std::atomic<bool> wrong{false};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 400; ++i) {
                int key = (i * 7 + t) % 32;
                auto grid = cache.get({key, -key, 0}, [&](Grid& g) {
                    computations.fetch_add(1);
                    g.values.assign(1000, key);
                });
                if (grid->values.size() != 1000 || grid->values.front() != key || grid->values.back() != key) wrong = true;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE(wrong);
    EXPECT_EQ(computations.load(), 32);
    EXPECT_EQ(cache.size(), 32u);
    EXPECT_EQ(cache.bytes(), 32 * 1000 * sizeof(int));
}

// Threads that wait for a grid run the items of its shared steps: each item
// runs exactly once, some on the waiting threads, and everyone sees the
// complete grid.
TEST(RegionCacheThreads, WaitingThreadsShareTheSteps) {
    struct Grid {
        std::vector<int> values;
        size_t bytes() const { return values.size() * sizeof(int); }
    };
    RegionCache<Grid> cache(4);
    constexpr int items = 64;
    std::atomic<int> runs[items] = {};
    std::atomic<int> byHelpers{0}, computations{0};
    std::atomic<bool> wrong{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            auto grid = cache.get({1, 2, 3}, [&](Grid& g, SharedSteps& steps) {
                computations.fetch_add(1);
                const std::thread::id owner = std::this_thread::get_id();
                g.values.assign(items, 0);
                steps.forEach(items, [&](int i) {
                    runs[i].fetch_add(1);
                    if (std::this_thread::get_id() != owner) byHelpers.fetch_add(1);
                    // The first item waits (boundedly) until a helper has run
                    // one, so that the helpers are seen to help.
                    for (int wait = 0; i == 0 && byHelpers.load() == 0 && wait < 5000; ++wait) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                    g.values[size_t(i)] = i + 1;
                });
                steps.forEach(items, [&](int i) { g.values[size_t(i)] *= 2; });
            });
            for (int i = 0; i < items; ++i) {
                if (grid->values[size_t(i)] != 2 * (i + 1)) wrong = true;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE(wrong);
    EXPECT_EQ(computations.load(), 1);
    for (int i = 0; i < items; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
    EXPECT_GT(byHelpers.load(), 0);

    // An item that throws: the computation fails for its caller, and the
    // next lookup computes the grid afresh.
    EXPECT_THROW(cache.get({9, 9, 9}, [](Grid&, SharedSteps& steps) {
        steps.forEach(4, [](int i) {
            if (i == 2) throw std::runtime_error("out of memory");
        });
    }), std::runtime_error);
    EXPECT_EQ(cache.get({9, 9, 9}, [](Grid& g) { g.values.assign(1, 7); })->values.front(), 7);
}

// Caches that share their steps: a thread waiting for a grid of one cache
// runs the items of a grid another thread computes in the other cache.
TEST(RegionCacheThreads, AThreadWaitingForOneGridHelpsWithAnother) {
    struct Grid {
        std::vector<int> values;
        size_t bytes() const { return values.size() * sizeof(int); }
    };
    SharedSteps shared;
    RegionCache<Grid> heights(4, &shared), caves(4, &shared);
    constexpr int items = 64;
    std::atomic<int> runs[items] = {};
    std::atomic<bool> waiterEntered{false}, waiterHelped{false}, heightsStarted{false};
    std::thread::id waiterId;

    // Holds its grid unfinished until the waiter has helped with the other
    // one (bounded, so a fault fails the test instead of hanging it).
    auto waitFor = [](const std::atomic<bool>& flag) {
        for (int wait = 0; !flag.load() && wait < 5000; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::thread heightOwner([&] {
        heights.get({0, 0, 0}, [&](Grid& g, SharedSteps& steps) {
            steps.forEach(1, [&](int) {
                heightsStarted = true;
                waitFor(waiterHelped);
            });
            g.values.assign(1, 5);
        });
    });
    waitFor(heightsStarted);
    std::thread waiter([&] {
        waiterId = std::this_thread::get_id();
        waiterEntered = true;
        EXPECT_EQ(heights.get({0, 0, 0}, [](Grid&) { ADD_FAILURE() << "computed twice"; })->values.at(0), 5);
    });
    waitFor(waiterEntered);
    auto cave = caves.get({7, 7, 7}, [&](Grid& g, SharedSteps& steps) {
        g.values.assign(items, 0);
        steps.forEach(items, [&](int i) {
            runs[i].fetch_add(1);
            if (std::this_thread::get_id() == waiterId) waiterHelped = true;
            // The owner's own items wait (boundedly) for the waiter to take one.
            if (std::this_thread::get_id() != waiterId) waitFor(waiterHelped);
            g.values[size_t(i)] = i;
        });
    });
    heightOwner.join();
    waiter.join();
    EXPECT_TRUE(waiterHelped);
    for (int i = 0; i < items; ++i) {
        EXPECT_EQ(runs[i].load(), 1) << i;
        EXPECT_EQ(cave->values[size_t(i)], i);
    }
}

// prefetch computes a missing grid on the calling thread, returns at once
// for a grid under way, and does nothing in a cache too small to keep it.
TEST(RegionCacheThreads, PrefetchEntersOnlyMissingGrids) {
    struct Grid {
        int value = 0;
        size_t bytes() const { return sizeof(*this); }
    };
    RegionCache<Grid> cache(RegionCache<Grid>::minimumForPrefetch);
    int computed = 0;
    cache.prefetch({1, 0, 0}, [&](Grid& g) { g.value = 1, ++computed; });
    EXPECT_EQ(computed, 1);
    EXPECT_EQ(cache.get({1, 0, 0}, [&](Grid&) { ++computed; })->value, 1);
    EXPECT_EQ(computed, 1);

    std::atomic<bool> started{false}, release{false};
    std::thread owner([&] {
        cache.get({2, 0, 0}, [&](Grid& g) {
            started = true;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            g.value = 2;
        });
    });
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    cache.prefetch({2, 0, 0}, [&](Grid&) { ++computed; });  // returns while the owner still computes
    release = true;
    owner.join();
    EXPECT_EQ(computed, 1);
    EXPECT_EQ(cache.computations(), 2u);

    RegionCache<Grid> small(RegionCache<Grid>::minimumForPrefetch - 1);
    small.prefetch({1, 0, 0}, [&](Grid&) { ++computed; });
    EXPECT_EQ(small.size(), 0u);
    EXPECT_EQ(computed, 1);
}

TEST(RegionCacheThreads, FullCacheDropsTheLeastRecentlyUsed) {
    struct Grid {
        int value = 0;
        size_t bytes() const { return sizeof(*this); }
    };
    RegionCache<Grid> cache(3);
    int computed = 0;
    auto get = [&](int k) { return cache.get({k, 0, 0}, [&](Grid& g) { g.value = k, ++computed; })->value; };
    EXPECT_EQ(get(1) + get(2) + get(3), 6);
    EXPECT_EQ(get(1), 1);  // 2 is now the oldest
    auto kept = cache.get({2, 0, 0}, [](Grid&) {});
    EXPECT_EQ(get(4), 4);  // drops 3, the least recently used
    EXPECT_EQ(computed, 4);
    EXPECT_EQ(get(2) + get(1) + get(4), 7);
    EXPECT_EQ(computed, 4);
    EXPECT_EQ(get(3), 3);
    EXPECT_EQ(computed, 5);
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(kept->value, 2);

    // Threads racing over more regions than fit never see a wrong grid.
    RegionCache<Grid> small(2);
    std::atomic<bool> wrong{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                int k = (i + t) % 7;
                if (small.get({k, 1, 2}, [&](Grid& g) { g.value = k; })->value != k) wrong = true;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE(wrong);
    EXPECT_LE(small.size(), 2u);
}
