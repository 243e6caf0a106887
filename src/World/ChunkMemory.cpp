#include "World/ChunkMemory.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {

constexpr size_t firstTarget = 64;
constexpr size_t maxTarget = 2048;  // about 55 MB of chunks

void* freshBlock(size_t size, size_t alignment) { return ::operator new(size, std::align_val_t(alignment)); }

class Reserve {
public:
    // A ready block, or null when the size is not the reserve's or none is
    // ready (the caller then makes a fresh one).
    void* take(size_t size, size_t alignment) {
        std::lock_guard lock(mutex);
        if (blockSize == 0) {
            blockSize = size;
            blockAlignment = alignment;
            // The filler lives as long as the process, like the reserve.
            std::thread([this] { fill(); }).detach();
        }
        if (size != blockSize || alignment != blockAlignment) return nullptr;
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

    size_t size() {
        std::lock_guard lock(mutex);
        return ready.size();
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
    size_t blockSize = 0, blockAlignment = 0;  // fixed by the first request
};

// Never destroyed: its thread may still be filling it while the program ends.
Reserve& reserve() {
    static Reserve* instance = new Reserve();
    return *instance;
}

}  // namespace

namespace chunkMemory {

void* allocate(size_t size, size_t alignment) {
    if (void* block = reserve().take(size, alignment)) return block;
    return freshBlock(size, alignment);
}

void deallocate(void* block, size_t, size_t alignment) { ::operator delete(block, std::align_val_t(alignment)); }

size_t reserved() { return reserve().size(); }

}  // namespace chunkMemory
