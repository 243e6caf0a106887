#pragma once
// Reproducible randomness: a node is a 64-bit seed; value i is the first 8
// bytes (little-endian) of SHA-256 over i and the seed, and child i is the node
// seeded with value i. Values depend only on seed and index, never on the order
// of calls, so worlds generate the same whatever chunk comes first.
#include <cstdint>

class GeneratorNode {
public:
    explicit GeneratorNode(uint64_t seed = 0) : seed(seed) {}

    uint64_t operator[](uint64_t index) const;
    GeneratorNode operator()(uint64_t index) const { return GeneratorNode((*this)[index]); }
    // The same value as operator[]; named for callers that shuffle with it.
    uint64_t permute(uint64_t index) const { return (*this)[index]; }

    uint64_t getSeed() const { return seed; }

private:
    uint64_t seed;
};
