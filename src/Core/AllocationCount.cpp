/*
 * Holds the per-thread allocation counter, constant-initialised to zero.
 */
#include "Core/AllocationCount.h"

namespace allocationCount {

constinit thread_local uint64_t thisThread = 0;

}  // namespace allocationCount
