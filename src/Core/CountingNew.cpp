// The client's operator new: malloc, counted per thread, so the render
// benchmark can tell whether a frame allocates. Linked into the client
// program only.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "Core/AllocationCount.h"

namespace {

void* allocate(std::size_t size) {
    // Counted before malloc, so a request that ends in bad_alloc still counts once, and retries
    // after the new handler add nothing.
    ++allocationCount::thisThread;
    // A zero-size request still gets a distinct non-null block.
    if (size == 0) size = 1;
    for (;;) {
        if (void* block = std::malloc(size)) return block;
        // With no handler installed the failure becomes bad_alloc; otherwise the handler runs and
        // malloc is tried again.
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    ++allocationCount::thisThread;
    // posix_memalign needs an alignment that is a multiple of sizeof(void*); a smaller request,
    // for example 4 on a 64-bit build, is raised to 8.
    std::size_t align = std::max<std::size_t>(static_cast<std::size_t>(alignment), sizeof(void*));
    if (size == 0) size = 1;
    for (;;) {
        void* block = nullptr;
        if (posix_memalign(&block, align, size) == 0) return block;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // The nothrow forms turn any throw from allocate or a new handler into nullptr.
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }

// Every form releases with free, which suits blocks from both malloc and posix_memalign; the size
// and alignment arguments are unused.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
