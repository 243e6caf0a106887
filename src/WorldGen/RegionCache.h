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
// (SharedSteps::forEach) that every thread waiting for the grid takes from,
// so a new world whose workers all ask for the same first regions does not
// queue them behind one thread. Items of one step must write disjoint parts
// of the grid; the grid is the same whoever runs which item.
//
// A Grid is default-constructible and tells its size through bytes().
//
// Grids are pure functions of the seed and the region, so the cache may drop
// any of them: when it holds more than its capacity it drops the least
// recently used region. Callers keep the grid alive through the returned
// shared pointer, so a dropped grid is freed when its last user lets go.
#include <atomic>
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

// The steps of one grid computation that waiting threads may share.
class SharedSteps {
public:
    // Runs item(0) .. item(count − 1), on this thread and on any thread that
    // waits for the same grid meanwhile; returns once all have run. An
    // exception of an item is thrown here once the others have finished.
    void forEach(int count, const std::function<void(int)>& item) {
        auto step = std::make_shared<Step>();
        step->count = count;
        step->item = &item;
        {
            std::lock_guard lock(mutex);
            current = step;
        }
        changed.notify_all();
        runItems(*step);
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return step->done == step->count; });
        current.reset();
        if (step->error) std::rethrow_exception(step->error);
    }

private:
    template <typename>
    friend class RegionCache;

    struct Step {
        int count = 0;
        const std::function<void(int)>* item = nullptr;
        std::atomic<int> next{0};
        int done = 0;  // under the mutex
        std::exception_ptr error;
    };

    void runItems(Step& step) {
        for (int i; (i = step.next.fetch_add(1)) < step.count;) {
            std::exception_ptr error;
            try {
                (*step.item)(i);
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(mutex);
            if (error && !step.error) step.error = error;
            if (++step.done == step.count) changed.notify_all();
        }
    }

    // Called by a thread that waits for the grid: helps with the steps until
    // the grid is complete.
    void helpUntilComplete() {
        std::unique_lock lock(mutex);
        for (;;) {
            if (complete) return;
            std::shared_ptr<Step> step = current;
            if (step && step->next.load() < step->count) {
                lock.unlock();
                runItems(*step);
                lock.lock();
                continue;
            }
            changed.wait(lock);
        }
    }

    void finish() {
        {
            std::lock_guard lock(mutex);
            complete = true;
        }
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::shared_ptr<Step> current;  // the step under way, if any
    bool complete = false;
};

template <typename Grid>
class RegionCache {
public:
    struct Key {
        int32_t x, y, z;
        bool operator==(const Key&) const = default;
    };

    explicit RegionCache(size_t capacity) : capacity(capacity < 1 ? 1 : capacity) {}

    // The grid of the region, computed on first use by compute(Grid&) or
    // compute(Grid&, SharedSteps&).
    template <typename Compute>
    std::shared_ptr<const Grid> get(Key key, Compute&& compute) {
        for (;;) {
            std::shared_ptr<Entry> entry;
            bool mine = false;
            {
                std::shared_lock lock(mapLock);
                auto found = entries.find(key);
                if (found != entries.end()) entry = found->second;
            }
            if (!entry) {
                std::unique_lock lock(mapLock);
                auto found = entries.find(key);
                if (found != entries.end()) {
                    entry = found->second;
                } else {
                    entry = std::make_shared<Entry>();
                    entries.emplace(key, entry);
                    mine = true;
                    ++computed;
                    dropOldest(key);
                }
            }
            markUsed(*entry);
            if (mine) {
                fill(key, *entry, compute);
            } else {
                entry->steps.helpUntilComplete();
                if (entry->failed) continue;
            }
            return std::shared_ptr<const Grid>(entry, entry->grid.get());
        }
    }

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
        SharedSteps steps;  // complete once the grid is
        std::atomic<uint64_t> lastUse{0};
        std::unique_ptr<Grid> grid = std::make_unique<Grid>();
        bool failed = false;  // written before the steps complete
        std::atomic<size_t> bytes{0};
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            uint64_t h = uint64_t(uint32_t(k.x)) * 0x9e3779b97f4a7c15ull ^ uint64_t(uint32_t(k.y)) * 0xc2b2ae3d27d4eb4full ^
                         uint64_t(uint32_t(k.z)) * 0x165667b19e3779f9ull;
            return size_t(h ^ (h >> 29));
        }
    };

    template <typename Compute>
    void fill(Key key, Entry& entry, Compute& compute) {
        try {
            if constexpr (std::is_invocable_v<Compute&, Grid&, SharedSteps&>) {
                compute(*entry.grid, entry.steps);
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
            entry.steps.finish();
            throw;
        }
        entry.bytes.store(entry.grid->bytes(), std::memory_order_relaxed);
        entry.steps.finish();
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
    mutable std::shared_mutex mapLock;
    std::unordered_map<Key, std::shared_ptr<Entry>, KeyHash> entries;
    std::atomic<uint64_t> useClock{1};  // above every new entry's stamp
    uint64_t computed = 0;
};
