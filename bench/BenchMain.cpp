/*
 * Runs the one benchmark named by the single argument, or lists every registered name on stderr
 * and exits with 2.
 */
#include <cstdio>

#include "Bench.h"

std::map<std::string, bench::BenchFunction>& bench::registry() {
    // A function-local static exists before any static Registration in another file adds to it.
    static std::map<std::string, BenchFunction> benchmarks;
    return benchmarks;
}

int main(int argc, char** argv) {
    auto& benchmarks = bench::registry();
    if (argc != 2 || !benchmarks.count(argv[1])) {
        std::fprintf(stderr, "usage: kettlebrim-bench NAME\nbenchmarks:");
        for (const auto& [name, function] : benchmarks) std::fprintf(stderr, " %s", name.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    benchmarks[argv[1]]();
    return 0;
}
