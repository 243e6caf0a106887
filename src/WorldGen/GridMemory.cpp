#include "WorldGen/GridMemory.h"

#include <sys/mman.h>

#include <cstdint>

namespace {
constexpr size_t mappingBytes = size_t(2) << 20;  // one huge page
constexpr size_t blocksPerMapping = mappingBytes / GridMemory::blockBytes;

// A mapping of mappingBytes aligned to its size, so that it can be one huge
// page.
void* mapAligned() {
    const size_t extra = mappingBytes;
    void* raw = mmap(nullptr, mappingBytes + extra, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = uintptr_t(raw), aligned = (start + mappingBytes - 1) & ~uintptr_t(mappingBytes - 1);
    if (aligned > start) munmap(raw, aligned - start);
    if (const uintptr_t end = start + mappingBytes + extra; end > aligned + mappingBytes) {
        munmap(reinterpret_cast<void*>(aligned + mappingBytes), end - (aligned + mappingBytes));
    }
    void* mapping = reinterpret_cast<void*>(aligned);
    // Refused where the system has no transparent huge pages: then the
    // blocks are ordinary pages.
    madvise(mapping, mappingBytes, MADV_HUGEPAGE);
    return mapping;
}
}  // namespace

GridMemory::~GridMemory() {
    for (void* mapping : mappings) munmap(mapping, mappingBytes);
}

void GridMemory::Release::operator()(void* block) const {
    if (pool) {
        pool->give(block);
    } else {
        ::operator delete(block);
    }
}

size_t GridMemory::blocksInUse() {
    std::lock_guard lock(mutex);
    return inUse;
}

void* GridMemory::take() {
    std::unique_lock lock(mutex);
    if (freeBlocks.empty()) {
        lock.unlock();
        // Written once here, by one thread: the whole huge page comes in with
        // this write. Left to the grids' items, several threads would fault
        // it at once, and each would clear a page of its own that all but
        // one then throw away.
        char* mapping = static_cast<char*>(mapAligned());
        *reinterpret_cast<volatile char*>(mapping) = 0;
        lock.lock();
        mappings.push_back(mapping);
        for (size_t i = blocksPerMapping; i-- > 0;) freeBlocks.push_back(mapping + i * blockBytes);
    }
    void* block = freeBlocks.back();
    freeBlocks.pop_back();
    ++inUse;
    return block;
}

void GridMemory::give(void* block) {
    std::lock_guard lock(mutex);
    freeBlocks.push_back(block);
    --inUse;
}
