#pragma once
// A bounded cache of per-region grids shared by the generation threads.
//
// Lookups share the cache's reader/writer lock. A missing region is entered
// under the exclusive lock together with the entry's own lock held
// exclusively; the thread that entered it then computes the grid outside the
// cache lock, so other regions stay available meanwhile, and threads that
// want the same region wait on the entry's lock until it is complete. A
// complete grid never changes again, so callers read it without locks.
//
// A Grid is default-constructible and tells its size through bytes().
//
// Grids are pure functions of the seed and the region, so the cache may drop
// any of them: when it holds more than its capacity it drops the least
// recently used region. Callers keep the grid alive through the returned
// shared pointer, so a dropped grid is freed when its last user lets go.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

template <typename Grid>
class RegionCache {
public:
    struct Key {
        int32_t x, y, z;
        bool operator==(const Key&) const = default;
    };

    explicit RegionCache(size_t capacity) : capacity(capacity < 1 ? 1 : capacity) {}

    // The grid of the region, computed by compute(Grid&) on first use.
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
                    entry->ready.lock();  // new, so nobody else can hold it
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
                std::shared_lock wait(entry->ready);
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
        std::shared_mutex ready;  // held exclusively while the grid is computed
        std::atomic<uint64_t> lastUse{0};
        std::unique_ptr<Grid> grid = std::make_unique<Grid>();
        bool failed = false;  // written under `ready` before it is released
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
            compute(*entry.grid);
        } catch (...) {
            // Leave no half-computed grid behind: waiters retry from scratch.
            {
                std::unique_lock lock(mapLock);
                auto found = entries.find(key);
                if (found != entries.end() && found->second.get() == &entry) entries.erase(found);
            }
            entry.failed = true;
            entry.ready.unlock();
            throw;
        }
        entry.bytes.store(entry.grid->bytes(), std::memory_order_relaxed);
        entry.ready.unlock();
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
