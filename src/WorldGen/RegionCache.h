#pragma once
// A bounded cache of per-region grids shared by the generation threads.
//
// Lookups share the cache's reader/writer lock. A missing region is entered
// under the exclusive lock; the thread that entered it then computes the grid
// outside the cache lock, so other regions stay available meanwhile, and
// threads that want the same region wait until it is complete. A complete
// grid never changes again, so callers read it without locks.
//
// Waiting threads help: a computation may split a step into items
// (SharedSteps::forEach) that any thread waiting for a grid takes from, so a
// new world whose workers all ask for the same first regions does not queue
// them behind one thread. The caches of one generator share one SharedSteps,
// so a thread waiting for one grid also helps with the others under way (a
// chunk needs several grids, and other threads compute them meanwhile). Items
// of one step must write disjoint parts of the grid, must not look up grids
// themselves, and must give the same grid whoever runs which item.
//
// A Grid is default-constructible and tells its size through bytes(); it is
// default-initialised, so plain arrays in it start out indeterminate and the
// computation writes them whole.
//
// Grids are pure functions of the seed and the region, so the cache may drop
// any of them: when it holds more than its capacity it drops the least
// recently used region. Callers keep the grid alive through the returned
// shared pointer, so a dropped grid is freed when its last user lets go.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <type_traits>
#include <unordered_map>
#include <vector>

// The steps of grid computations under way, which threads waiting for a grid
// share.
class SharedSteps {
public:
    // Runs item(0) .. item(count − 1), on this thread and on any thread that
    // waits for a grid meanwhile; returns once all have run. An exception of
    // an item is thrown here once the others have finished.
    void forEach(int count, const std::function<void(int)>& item) {
        if (count <= 0) return;
        auto step = std::make_shared<Step>();
        step->count = count;
        step->item = &item;
        {
            std::lock_guard lock(mutex);
            open.push_back(step);
        }
        changed.notify_all();
        runItems(*step);
        helpUntil([&] { return step->done == step->count; });
        if (step->error) std::rethrow_exception(step->error);
    }

    // Runs items of the open steps until done() holds; done is called under
    // the lock and must read state that changes only under it (see finish).
    template <typename Done>
    void helpUntil(const Done& done) {
        std::unique_lock lock(mutex);
        for (;;) {
            if (done()) return;
            if (std::shared_ptr<Step> step = takeOpenStep()) {
                lock.unlock();
                runItems(*step);
                lock.lock();
                continue;
            }
            const auto start = std::chrono::steady_clock::now();
            changed.wait(lock);
            idle += std::chrono::steady_clock::now() - start;
        }
    }

    // Changes the state a waiter's done() reads, under the lock, and wakes
    // the waiters.
    template <typename Change>
    void finish(const Change& change) {
        {
            std::lock_guard lock(mutex);
            change();
        }
        changed.notify_all();
    }

    // The time threads slept in helpUntil, summed over the threads: they
    // waited for a grid or a step with nothing left to help with.
    std::chrono::duration<double> idleTime() {
        std::lock_guard lock(mutex);
        return idle;
    }

private:
    struct Step {
        int count = 0;
        const std::function<void(int)>* item = nullptr;
        std::atomic<int> next{0};
        int done = 0;  // under the mutex
        std::exception_ptr error;
    };

    // The oldest open step with items left to take; drops the used-up ones.
    // Called under the lock.
    std::shared_ptr<Step> takeOpenStep() {
        while (!open.empty()) {
            if (open.front()->next.load() < open.front()->count) return open.front();
            open.erase(open.begin());
        }
        return nullptr;
    }

    void runItems(Step& step) {
        for (int i; (i = step.next.fetch_add(1)) < step.count;) {
            std::exception_ptr error;
            try {
                (*step.item)(i);
            } catch (...) {
                error = std::current_exception();
            }
            bool last;
            {
                std::lock_guard lock(mutex);
                if (error && !step.error) step.error = error;
                last = ++step.done == step.count;
            }
            if (last) changed.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::shared_ptr<Step>> open;  // oldest first; may hold used-up steps
    std::chrono::steady_clock::duration idle{};  // under the mutex
};

template <typename Grid>
class RegionCache {
public:
    struct Key {
        int32_t x, y, z;
        bool operator==(const Key&) const = default;
    };

    // With `shared`, the computations share their steps with the other
    // caches that use it (it must outlive the cache); else the cache has its
    // own.
    explicit RegionCache(size_t capacity, SharedSteps* shared = nullptr)
        : capacity(capacity < 1 ? 1 : capacity), steps(shared ? *shared : ownSteps) {}

    // The grid of the region, computed on first use by compute(Grid&) or
    // compute(Grid&, SharedSteps&).
    template <typename Compute>
    std::shared_ptr<const Grid> get(Key key, Compute&& compute) {
        for (;;) {
            auto [entry, mine] = find(key);
            if (mine) {
                fill(key, *entry, compute);
            } else {
                if (!entry->complete.load(std::memory_order_acquire)) {
                    steps.helpUntil(
                        [&complete = entry->complete] { return complete.load(std::memory_order_relaxed); });
                }
                if (entry->failed) continue;
            }
            return std::shared_ptr<const Grid>(entry, entry->grid.get());
        }
    }

    // Starts computing the region's grid on this thread when no thread has
    // yet, and returns at once otherwise: a thread that needs several grids
    // enters each missing one before it waits for any, so that several
    // threads compute them side by side. Does nothing in a cache too small to
    // keep the grids computed ahead until they are used.
    template <typename Compute>
    void prefetch(Key key, Compute&& compute) {
        if (capacity < minimumForPrefetch) return;
        auto [entry, mine] = find(key);
        if (mine) fill(key, *entry, compute);
    }
    static constexpr size_t minimumForPrefetch = 16;

    size_t size() const {
        std::shared_lock lock(mapLock);
        return entries.size();
    }
    // Memory held by the cached grids that are complete (Grid::bytes()).
    size_t bytes() const {
        std::shared_lock lock(mapLock);
        size_t total = 0;
        for (const auto& [key, entry] : entries) total += entry->bytes.load(std::memory_order_relaxed);
        return total;
    }
    size_t getCapacity() const { return capacity; }
    // How many grids were computed so far (a recomputation counts again).
    uint64_t computations() const {
        std::shared_lock lock(mapLock);
        return computed;
    }

private:
    struct Entry {
        std::atomic<bool> complete{false};  // set under the steps' lock
        std::atomic<uint64_t> lastUse{0};
        std::unique_ptr<Grid> grid = std::make_unique_for_overwrite<Grid>();
        bool failed = false;  // written before complete
        std::atomic<size_t> bytes{0};
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            uint64_t h = uint64_t(uint32_t(k.x)) * 0x9e3779b97f4a7c15ull ^ uint64_t(uint32_t(k.y)) * 0xc2b2ae3d27d4eb4full ^
                         uint64_t(uint32_t(k.z)) * 0x165667b19e3779f9ull;
            return size_t(h ^ (h >> 29));
        }
    };

    // The region's entry, and whether this thread entered it (and must now
    // compute it).
    std::pair<std::shared_ptr<Entry>, bool> find(Key key) {
        std::shared_ptr<Entry> entry;
        {
            std::shared_lock lock(mapLock);
            auto found = entries.find(key);
            if (found != entries.end()) entry = found->second;
        }
        bool mine = false;
        if (!entry) {
            // Allocated outside the lock: lookups of other regions go on.
            auto fresh = std::make_shared<Entry>();
            std::unique_lock lock(mapLock);
            auto found = entries.find(key);
            if (found != entries.end()) {
                entry = found->second;
            } else {
                entry = std::move(fresh);
                entries.emplace(key, entry);
                mine = true;
                ++computed;
                dropOldest(key);
            }
        }
        markUsed(*entry);
        return {std::move(entry), mine};
    }

    template <typename Compute>
    void fill(Key key, Entry& entry, Compute& compute) {
        try {
            if constexpr (std::is_invocable_v<Compute&, Grid&, SharedSteps&>) {
                compute(*entry.grid, steps);
            } else {
                compute(*entry.grid);
            }
        } catch (...) {
            // Leave no half-computed grid behind: waiters retry from scratch.
            {
                std::unique_lock lock(mapLock);
                auto found = entries.find(key);
                if (found != entries.end() && found->second.get() == &entry) entries.erase(found);
            }
            entry.failed = true;
            steps.finish([&] { entry.complete.store(true, std::memory_order_release); });
            throw;
        }
        entry.bytes.store(entry.grid->bytes(), std::memory_order_relaxed);
        steps.finish([&] { entry.complete.store(true, std::memory_order_release); });
    }

    // Stamps the entry with the newest use. An entry that already holds the
    // newest stamp is not stamped again, so threads that keep using the same
    // grid do not contend on the clock.
    void markUsed(Entry& entry) {
        if (entry.lastUse.load(std::memory_order_relaxed) == useClock.load(std::memory_order_relaxed)) return;
        entry.lastUse.store(useClock.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }

    // Called under the exclusive lock after an insertion.
    void dropOldest(const Key& keep) {
        while (entries.size() > capacity) {
            auto oldest = entries.end();
            for (auto it = entries.begin(); it != entries.end(); ++it) {
                if (it->first == keep) continue;
                if (oldest == entries.end() ||
                    it->second->lastUse.load(std::memory_order_relaxed) <
                        oldest->second->lastUse.load(std::memory_order_relaxed)) {
                    oldest = it;
                }
            }
            if (oldest == entries.end()) return;
            entries.erase(oldest);
        }
    }

    const size_t capacity;
    SharedSteps ownSteps;
    SharedSteps& steps;
    mutable std::shared_mutex mapLock;
    std::unordered_map<Key, std::shared_ptr<Entry>, KeyHash> entries;
    std::atomic<uint64_t> useClock{1};  // above every new entry's stamp
    uint64_t computed = 0;
};
