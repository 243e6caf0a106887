#pragma once
// Memory for chunks, written once in advance by a thread of its own. The
// first write to fresh pages costs far more than everything else in making a
// chunk (on the virtual machines servers run on, tens of microseconds a page,
// seven pages a chunk), and the tick in which a walking player's view gains a
// slab of 256 chunks must not pay for it: the chunk tree makes its chunks in
// blocks from a reserve whose pages are already present.
//
// The same goes for the chunk tree's nodes: a slab of new chunks in a region
// not visited before brings a hundred new nodes of two pages each.
//
// A reserve grows with demand: it starts small, doubles (up to a cap) each
// time a taker finds it empty, and is refilled whenever it falls below half.
// Blocks are plain aligned operator new memory; there is a reserve for each
// of the first few block sizes asked for, and any other size passes straight
// through. Freed blocks refill their reserve first; beyond it they go back to
// the allocator, which is told now and then to return free memory to the
// system (a server whose players left keeps no memory of what they saw).
#include <cstddef>

namespace chunkMemory {

void* allocate(size_t size, size_t alignment);
void deallocate(void* block, size_t size, size_t alignment);

}  // namespace chunkMemory

// For std::allocate_shared: the chunk and its control block in one block.
template <typename T>
struct ChunkAllocator {
    using value_type = T;

    ChunkAllocator() = default;
    template <typename U>
    ChunkAllocator(const ChunkAllocator<U>&) {}

    T* allocate(size_t n) { return static_cast<T*>(chunkMemory::allocate(n * sizeof(T), alignof(T))); }
    void deallocate(T* block, size_t n) { chunkMemory::deallocate(block, n * sizeof(T), alignof(T)); }

    template <typename U>
    bool operator==(const ChunkAllocator<U>&) const {
        return true;
    }
};
