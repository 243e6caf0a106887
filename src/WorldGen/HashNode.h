#pragma once
// The world generator's view of a GeneratorNode: the same seed, the same values
// and children, but each value is computed by a SHA-256 specialised to the one
// 16-byte message a node ever hashes (a single block with fixed padding), using
// the processor's SHA instructions where it has them. Generation hashes
// hundreds of times per chunk, so this is its hottest path.
#include <cstdint>

#include "World/GeneratorNode.h"

class HashNode {
public:
    explicit HashNode(uint64_t seed = 0) : seed(seed) {}
    HashNode(const GeneratorNode& node) : seed(node.getSeed()) {}

    uint64_t operator[](uint64_t index) const { return value(seed, index); }
    HashNode operator()(uint64_t index) const { return HashNode(value(seed, index)); }
    uint64_t permute(uint64_t index) const { return value(seed, index); }
    uint64_t getSeed() const { return seed; }

    // Value `index` of the node with `seed`: the first 8 bytes, read
    // little-endian, of SHA-256 over the index and the seed (both little-endian).
    static uint64_t value(uint64_t seed, uint64_t index);
    // The two implementations behind value(), exposed so both can be checked.
    static uint64_t valuePortable(uint64_t seed, uint64_t index);
    static bool hasAcceleratedValue();
    static uint64_t valueAccelerated(uint64_t seed, uint64_t index);  // only if hasAcceleratedValue()

private:
    uint64_t seed;
};

// A key of two 32-bit coordinates, each taken as an unsigned number: the first
// in the high half. Coordinates never overflow as signed values on the way.
inline uint64_t pairKey(int32_t high, int32_t low) {
    return uint64_t(uint32_t(high)) << 32 | uint32_t(low);
}
// A 32-bit coordinate as an unsigned 64-bit index.
inline uint64_t unsignedIndex(int32_t value) { return uint32_t(value); }
