#pragma once
// Heap allocations through operator new, per thread. Only the client program
// counts (src/Core/CountingNew.cpp replaces operator new there); elsewhere
// the count stays 0. The render benchmark reads it around each frame.
#include <cstdint>

namespace allocationCount {

// Raised by the counting operator new.
extern thread_local uint64_t thisThread;

}  // namespace allocationCount
