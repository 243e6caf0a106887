#include <gtest/gtest.h>

#include "World/GeneratorNode.h"

TEST(GeneratorNode, KnownValues) {
    // The first 8 digest bytes, read little-endian.
    EXPECT_EQ(GeneratorNode(0)[0], 0xd59d71f7ff084737ull);
    EXPECT_EQ(GeneratorNode(0)[1], 0xd1b81552cad8bb4cull);
    EXPECT_EQ(GeneratorNode(1)[0], 0x77e71fbd9f14349dull);
}

TEST(GeneratorNode, ChildrenAndPermuteDeriveFromValues) {
    GeneratorNode root(0x1234567890abcdefull);
    EXPECT_EQ(root(3).getSeed(), root[3]);
    EXPECT_EQ(root.permute(3), root[3]);
    EXPECT_EQ(root(3)(5)[7], GeneratorNode(GeneratorNode(root[3])[5])[7]);
    // Order of calls does not matter, and copies behave like the original.
    GeneratorNode copy = root;
    uint64_t later = root[1000];
    EXPECT_EQ(copy[1000], later);
    EXPECT_NE(root[0], root[1]);
    EXPECT_NE(root(0).getSeed(), GeneratorNode(root.getSeed() + 1)(0).getSeed());
}
