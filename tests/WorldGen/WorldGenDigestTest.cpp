// The digest of 1,000 chunks of a fixed seed, generated in order on one
// thread: any change to what generation produces shows here. The threaded
// test checks the same chunks generated shuffled on several workers.
#include <gtest/gtest.h>

#include "WorldGenDigest.h"

TEST(WorldGenerator, DigestOfAFixedSeedIsPinned) {
    auto generator = test::makeGenerator(test::digestSeed);
    std::vector<ChunkCells> chunks;
    for (const auto& origin : test::digestChunkOrigins()) chunks.push_back(test::generated(*generator, origin[0], origin[1], origin[2]));
    EXPECT_EQ(test::digestOf(chunks), test::pinnedDigest);
}
