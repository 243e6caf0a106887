/*
 * Checks HashNode against GeneratorNode for seeds including 0, all ones and the top bit alone.
 * Indices are both small and spread; the portable value, the accelerated one where it exists, and
 * child node seeds must all match the reference. A second test pins how signed coordinates pack
 * into unsigned 64-bit keys.
 */
#include <gtest/gtest.h>

#include "World/GeneratorNode.h"
#include "WorldGen/HashNode.h"

TEST(HashNode, GivesTheValuesOfGeneratorNode) {
    // Two fixed values pin the output for seeds 0 and 1 without relying on GeneratorNode.
    EXPECT_EQ(HashNode(0)[0], 0xd59d71f7ff084737ull);
    EXPECT_EQ(HashNode(1)[0], 0x77e71fbd9f14349dull);
    for (uint64_t seed : {0ull, 1ull, 0x5753d65ee3ebcb69ull, ~0ull, 0x8000000000000000ull}) {
        GeneratorNode reference(seed);
        for (uint64_t i = 0; i < 2000; ++i) {
            // The first 1000 indices are consecutive. The rest are multiplied by an odd constant,
            // wrapping modulo 2^64, so the high bits of the index are exercised too.
            uint64_t index = i < 1000 ? i : i * 0x9e3779b97f4a7c15ull;
            uint64_t expected = reference[index];
            ASSERT_EQ(HashNode::valuePortable(seed, index), expected) << seed << " " << index;
            // The accelerated function is checked only where hasAcceleratedValue reports it.
            if (HashNode::hasAcceleratedValue()) {
                ASSERT_EQ(HashNode::valueAccelerated(seed, index), expected) << seed << " " << index;
            }
            ASSERT_EQ(HashNode(seed)(index).getSeed(), reference(index).getSeed());
        }
    }
    EXPECT_EQ(HashNode(GeneratorNode(42)).permute(7), GeneratorNode(42)[7]);
}

TEST(HashNode, KeysTakeCoordinatesAsUnsigned) {
    // −1 fills the high half with 0xffffffff and −2 the low half with 0xfffffffe. Each coordinate
    // is taken as uint32 before packing, so no sign bits spill into the other half.
    EXPECT_EQ(pairKey(-1, -2), 0xfffffffffffffffeull);
    EXPECT_EQ(pairKey(1, -1), 0x1ffffffffull);
    EXPECT_EQ(pairKey(INT32_MIN, 0), 0x8000000000000000ull);
    // −16 becomes 2^32 − 16, the 32-bit pattern, not a sign-extended 64-bit value.
    EXPECT_EQ(unsignedIndex(-16), 0xfffffff0ull);
}
