#include "World/ChunkMemory.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr size_t firstTarget = 64;
constexpr size_t maxTarget = 2048;  // about 55 MB of chunks

void* freshBlock(size_t size, size_t alignment) { return ::operator new(size, std::align_val_t(alignment)); }

class Reserve {
public:
    Reserve(size_t size, size_t alignment) : blockSize(size), blockAlignment(alignment) {
        // The filler lives as long as the process, like the reserve. Where
        // no thread can start (a task limit), the reserve stays empty and
        // every block is made fresh.
        try {
            std::thread([this] { fill(); }).detach();
        } catch (const std::system_error&) {
        }
    }

    bool serves(size_t size, size_t alignment) const { return size == blockSize && alignment == blockAlignment; }

    // Keeps a freed block for the next taker while the reserve is below its
    // target (its pages are present already); false when it is full.
    bool giveBack(void* block) {
        std::lock_guard lock(mutex);
        if (ready.size() >= target) return false;
        ready.push_back(block);
        return true;
    }

    // A ready block, or null when none is ready (the caller then makes a
    // fresh one).
    void* take() {
        std::lock_guard lock(mutex);
        void* block = nullptr;
        if (!ready.empty()) {
            block = ready.back();
            ready.pop_back();
        } else {
            target = std::min(target * 2, maxTarget);
        }
        if (ready.size() < target / 2) wake.notify_one();
        return block;
    }

private:
    void fill() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return ready.size() < target / 2; });
            while (ready.size() < target) {
                lock.unlock();
                void* block = freshBlock(blockSize, blockAlignment);
                std::memset(block, 0, blockSize);  // every page written once
                lock.lock();
                ready.push_back(block);
            }
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::vector<void*> ready;
    size_t target = firstTarget;
    const size_t blockSize, blockAlignment;
};

constexpr int maxReserves = 4;

// The reserves, made on the first request of each size. Never destroyed:
// their threads may still be filling them while the program ends.
std::atomic<Reserve*> reserves[maxReserves];
std::mutex reservesMutex;

// The reserve of the size, made when there is room for it; null when the
// reserves are all taken by other sizes.
Reserve* reserveFor(size_t size, size_t alignment) {
    for (auto& slot : reserves) {
        Reserve* reserve = slot.load(std::memory_order_acquire);
        if (reserve == nullptr) break;
        if (reserve->serves(size, alignment)) return reserve;
    }
    std::lock_guard lock(reservesMutex);
    for (auto& slot : reserves) {
        Reserve* reserve = slot.load(std::memory_order_acquire);
        if (reserve == nullptr) {
            reserve = new Reserve(size, alignment);
            slot.store(reserve, std::memory_order_release);
            return reserve;
        }
        if (reserve->serves(size, alignment)) return reserve;
    }
    return nullptr;
}

// Gives the memory of freed chunks back to the system: the allocator keeps
// freed blocks in its heaps, and a server whose players left would hold the
// memory of everything they once saw. A thread of its own, at most every few
// seconds, once enough has been freed (trimming walks the heaps and holds
// their locks meanwhile).
class Trimmer {
public:
    static constexpr size_t threshold = size_t(64) << 20;

    void freed(size_t bytes) {
        if (freedBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes < threshold) return;
        std::call_once(started, [this] { std::thread([this] { run(); }).detach(); });
        wake.notify_one();
    }

private:
    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            // Polled as well: a notice may come between the test and the wait.
            if (!wake.wait_for(lock, std::chrono::seconds(1),
                               [this] { return freedBytes.load(std::memory_order_relaxed) >= threshold; })) {
                continue;
            }
            lock.unlock();
            // What is freed meanwhile waits for the next round.
            std::this_thread::sleep_for(std::chrono::seconds(2));
            freedBytes.store(0, std::memory_order_relaxed);
#ifdef __GLIBC__
            malloc_trim(0);
#endif
            lock.lock();
        }
    }

    std::atomic<size_t> freedBytes{0};
    std::once_flag started;
    std::mutex mutex;
    std::condition_variable wake;
};

// Never destroyed, like the reserves: its thread may be trimming while the
// program ends.
Trimmer& trimmer() {
    static Trimmer* instance = new Trimmer();
    return *instance;
}

}  // namespace

namespace chunkMemory {

void* allocate(size_t size, size_t alignment) {
    if (Reserve* reserve = reserveFor(size, alignment)) {
        if (void* block = reserve->take()) return block;
    }
    return freshBlock(size, alignment);
}

void deallocate(void* block, size_t size, size_t alignment) {
    if (Reserve* reserve = reserveFor(size, alignment)) {
        if (reserve->giveBack(block)) return;
    }
    ::operator delete(block, std::align_val_t(alignment));
    trimmer().freed(size);
}

}  // namespace chunkMemory
