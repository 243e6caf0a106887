#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "WorldGenFixture.h"
#include "WorldGen/GridMemory.h"

TEST(GridMemory, BlocksAreDisjointReusedAndOutliveTheirGenerator) {
    auto pool = std::make_shared<GridMemory>();
    constexpr size_t words = GridMemory::blockBytes / 4;
    // More blocks than one mapping holds, each written whole.
    std::vector<GridMemory::Array<uint32_t>> blocks;
    for (uint32_t b = 0; b < 20; ++b) {
        blocks.push_back(GridMemory::allocate<uint32_t>(pool, words));
        std::fill_n(blocks.back().get(), words, b);
    }
    for (uint32_t b = 0; b < 20; ++b) {
        ASSERT_EQ(blocks[b][0], b);
        ASSERT_EQ(blocks[b][words - 1], b);
    }
    if (GridMemory::pooled) {
        EXPECT_EQ(pool->blocksInUse(), 20u);
        uint32_t* freed = blocks.back().get();
        blocks.pop_back();
        EXPECT_EQ(GridMemory::allocate<uint32_t>(pool, words).get(), freed);  // and given back at once
    }
    // Other sizes come from the heap.
    auto small = GridMemory::allocate<uint32_t>(pool, 100);
    small[99] = 1;
    blocks.clear();
    EXPECT_EQ(pool->blocksInUse(), 0u);

    // A grid held by its user stays valid after its generator is gone.
    auto generator = test::makeGenerator(5);
    auto heights = generator->terrain.gridAt(0, 0);
    auto caves = generator->tunnels.gridAt(0, 0, 0);
    auto carvedWords = [&] { return std::count_if(caves->flags().begin(), caves->flags().end(), [](uint32_t w) { return w != 0; }); };
    const int32_t top = heights->heights[1234];
    const auto carved = carvedWords();
    generator.reset();
    EXPECT_EQ(heights->heights[1234], top);
    EXPECT_EQ(carvedWords(), carved);
}
