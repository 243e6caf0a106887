#pragma once
// Memory for the generator's grids (a height region and a cave slab are 256
// KiB each), taken from huge pages where the system grants them.
//
// The first write to a fresh page is the dearest thing a new world's first
// grids do: on the virtual machines servers run on a page fault costs tens of
// microseconds, a grid has 64 pages, and faults of several threads barely
// overlap, so a new world's workers spent much of their time faulting in the
// first grids one page at a time. A grid block comes from 2 MiB mappings
// that ask for huge pages: one fault brings in eight grids. Freed blocks are
// kept for the next grid of the same generator (the caches drop and compute
// grids all the time as players move on), and the mappings are returned when
// the generator and the last block it handed out are gone.
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

class GridMemory {
public:
    static constexpr size_t blockBytes = size_t(256) << 10;
    // Under AddressSanitizer every grid comes from the heap, so that an
    // access past a grid's end is caught rather than landing in the next
    // block of a mapping.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool pooled = false;
#else
    static constexpr bool pooled = true;
#endif

    GridMemory() = default;
    GridMemory(const GridMemory&) = delete;
    GridMemory& operator=(const GridMemory&) = delete;
    ~GridMemory();

    // Gives a block back to its pool, or to the heap when it came from there.
    struct Release {
        std::shared_ptr<GridMemory> pool;
        void operator()(void* block) const;
    };
    template <typename T>
    using Array = std::unique_ptr<T[], Release>;

    // Room for `count` values of a trivial type T, left indeterminate: a
    // block of the pool when the pool is given and the array fills a block
    // exactly, else from the heap.
    template <typename T>
    static Array<T> allocate(const std::shared_ptr<GridMemory>& pool, size_t count) {
        static_assert(std::is_trivial_v<T>);
        if (pooled && pool && count * sizeof(T) == blockBytes) return Array<T>(::new (pool->take()) T[count], Release{pool});
        return Array<T>(::new (::operator new(count * sizeof(T))) T[count], Release{});
    }

    // Blocks handed out and not given back.
    size_t blocksInUse();

private:
    void* take();
    void give(void* block);

    std::mutex mutex;
    std::vector<void*> freeBlocks;  // newest last: reused while its pages are warm
    std::vector<void*> mappings;
    size_t inUse = 0;
};
