#pragma once
// Frames begun so far: the client's frame loop advances it, chunk meshes stamp
// their last use with it. It stays 0 in a program without a window.
#include <atomic>
#include <cstdint>

inline std::atomic<uint64_t> frameCounter{0};
