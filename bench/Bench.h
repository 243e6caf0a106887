#pragma once
// Benchmarks of kettlebrim-bench: each is a named function that prints its
// figures as lines "name: value".
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace bench {

using BenchFunction = std::function<void()>;

std::map<std::string, BenchFunction>& registry();

struct Registration {
    Registration(const char* name, BenchFunction function) { registry().emplace(name, std::move(function)); }
};

inline void report(const char* name, double value) { std::printf("%s: %.6g\n", name, value); }

inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Keeps the optimiser from dropping a computed value.
template <typename T>
inline void keep(const T& value) {
    asm volatile("" : : "g"(&value) : "memory");
}

}  // namespace bench

#define KB_BENCH(name) \
    static void bench_##name(); \
    static bench::Registration registration_##name(#name, bench_##name); \
    static void bench_##name()
