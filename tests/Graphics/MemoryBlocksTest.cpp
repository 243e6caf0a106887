// Device memory handed out from large blocks: where ranges go inside a block
// (alignment, buffer-image granularity, reuse), and when blocks come from
// and go back to a stand-in device (count limit, refusals, mapping).
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "Graphics/Vk/Allocator.h"
#include "Graphics/Vk/MemoryBlock.h"
#include "Graphics/Vk/MemoryBlocks.h"

namespace {

using Vk::AllocationFailure;
using Vk::MemoryBlock;
using Vk::MemoryBlocks;
using Vk::ResourceKind;
// Linear stands for buffer-like resources and Optimal for image-like ones in the granularity cases
// below.
constexpr ResourceKind linear = ResourceKind::Linear, optimal = ResourceKind::Optimal;

TEST(MemoryBlock, RangesKeepAlignmentAndKeepBuffersOffTheImagesPages) {
    // Each step allocates (size > 0) or frees the range at `offset`.
    struct Step {
        uint64_t size, alignment;
        ResourceKind kind;
        // For an allocation, the offset it must return, with nullopt meaning it must fail; for a
        // free (size 0), the offset of the range to free.
        std::optional<uint64_t> offset;
    };
    struct Case {
        const char* what;
        uint64_t granularity;
        std::vector<Step> steps;
    };
    // First case traced: 10 at 0; 10 aligned to 256 goes to 256; the free ranges are then [10,
    // 256) and [266, 1024), and the smaller one takes 5 aligned to 16, at 16; 200 aligned to 4
    // starts at 24 in [21, 256); no offset inside 1024 bytes other than 0 is a multiple of 1024,
    // so the last allocation fails. Second case: the image skips page 0, which holds a buffer, and
    // goes to 256; a later buffer fits at 100, while 200 more bytes go past the image's page, to
    // 512.
    const std::vector<Case> cases{
        {"alignment, smallest free range first",
         1,
         {{10, 1, linear, 0}, {10, 256, linear, 256}, {5, 16, linear, 16}, {200, 4, linear, 24}, {1, 1024, linear, {}}}},
        {"an image after a buffer starts on the next page, a buffer after an image too",
         256,
         {{100, 1, linear, 0}, {100, 16, optimal, 256}, {50, 4, linear, 100}, {200, 4, linear, 512}}},
        {"an image may follow an image on its page",
         256,
         {{100, 1, optimal, 0}, {100, 4, optimal, 100}, {10, 1, linear, 256}}},
        {"the page an image starts on holds no buffer before it",
         256,
         {{50, 1, optimal, 0}, {50, 1, optimal, 50}, {0, 0, linear, 0},  // frees the first image
          {10, 1, linear, 256}, {10, 1, optimal, 0}}},
        {"granularity 1 packs kinds side by side",
         1,
         {{100, 1, linear, 0}, {100, 4, optimal, 100}, {10, 4, linear, 200}}},
        {"a block too full says so",
         1,
         {{1000, 1, linear, 0}, {25, 1, linear, {}}, {24, 1, linear, 1000}, {1, 1, optimal, {}}}},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh block of 1024 bytes, so the offsets do not depend on earlier
        // cases.
        MemoryBlock block(1024, c.granularity);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            // Steps of size 0 free the range at their offset instead of allocating.
            if (step.size == 0) {
                EXPECT_TRUE(block.free(*step.offset)) << c.what << ", step " << i;
                continue;
            }
            EXPECT_EQ(block.allocate(step.size, step.alignment, step.kind), step.offset) << c.what << ", step " << i;
        }
    }
}

TEST(MemoryBlock, FreedRangesJoinAndAreReused) {
    MemoryBlock block(1000, 64);
    // A zero-size request is refused.
    EXPECT_EQ(block.allocate(0, 1, linear), std::nullopt);
    std::vector<uint64_t> offsets;
    // Ten ranges of 100 fill the 1000-byte block exactly, leaving no free byte.
    for (int i = 0; i < 10; ++i) offsets.push_back(*block.allocate(100, 4, linear));
    EXPECT_EQ(block.largestFreeRange(), 0u);
    EXPECT_EQ(block.takenRanges(), 10u);
    EXPECT_EQ(block.allocate(1, 1, linear), std::nullopt);
    // A freed range is taken again by the next range that fits it.
    EXPECT_TRUE(block.free(offsets[4]));
    EXPECT_FALSE(block.free(offsets[4]));
    // Freeing an offset that is not the start of a taken range fails, just like freeing a range
    // twice.
    EXPECT_FALSE(block.free(offsets[4] + 1));
    EXPECT_EQ(block.allocate(100, 4, linear), offsets[4]);
    // Neighbours freed in any order join into one range.
    for (int i : {3, 5, 4}) EXPECT_TRUE(block.free(offsets[i]));
    // Ranges 3, 4 and 5 merged into one free run of 3 * 100 bytes, starting at offsets[3].
    EXPECT_EQ(block.largestFreeRange(), 300u);
    EXPECT_EQ(block.allocate(300, 4, linear), offsets[3]);
    for (int i : {0, 9, 1, 8, 2, 7, 6}) EXPECT_TRUE(block.free(offsets[i]));
    // offsets[3] now holds the 300-byte range allocated above; freeing it empties the block.
    EXPECT_TRUE(block.free(offsets[3]));
    EXPECT_TRUE(block.empty());
    EXPECT_EQ(block.takenBytes(), 0u);
    EXPECT_EQ(block.largestFreeRange(), 1000u);
}

// A device that hands out numbered memory and refuses on demand.
struct StandInDevice {
    uint64_t refuseAbove = UINT64_MAX;
    uint64_t next = 1;
    std::map<uint64_t, uint64_t> held;  // handle to size
    std::vector<void*> freedMappings;

    MemoryBlocks blocks(MemoryBlocks::Limits limits) {
        return MemoryBlocks(
            std::move(limits),
            [this](uint32_t, uint64_t size) {
                if (size > refuseAbove) return VkDeviceMemory(VK_NULL_HANDLE);
                held[next] = size;
                return reinterpret_cast<VkDeviceMemory>(next++);
            },
            [this](VkDeviceMemory memory, void* mapping) {
                // Erasing exactly one entry shows that the handle was handed out and is being
                // freed for the first time; the mapping pointer is kept for the mapping test.
                EXPECT_EQ(held.erase(reinterpret_cast<uint64_t>(memory)), 1u);
                freedMappings.push_back(mapping);
            });
    }
};

// 1000-byte blocks with granularity 1, so buffers and images pack side by side; maxAllocations
// caps the number of device blocks.
MemoryBlocks::Limits smallBlocks(uint32_t maxAllocations = UINT32_MAX) {
    MemoryBlocks::Limits limits;
    limits.blockSize = 1000;
    limits.granularity = 1;
    limits.maxAllocations = maxAllocations;
    return limits;
}

TEST(MemoryBlocks, RangesShareBlocksPerTypeAndBlocksGoBackWhenEmpty) {
    StandInDevice device;
    {
        MemoryBlocks blocks = device.blocks(smallBlocks());
        std::vector<Vk::Allocation> taken;
        // 25 ranges of 100 fill type 0's blocks 10, 10 and 5 deep, so three blocks, and type 1's
        // three ranges share one more: 4 blocks, 4000 bytes, 2800 of them taken.
        for (int i = 0; i < 25; ++i) taken.push_back(blocks.allocate(0, 100, 4, linear));
        for (int i = 0; i < 3; ++i) taken.push_back(blocks.allocate(1, 100, 4, linear));
        for (const Vk::Allocation& a : taken) ASSERT_NE(a.memory, VK_NULL_HANDLE);
        // 10 ranges to a block of type 0, and a block of its own for type 1.
        EXPECT_EQ(blocks.deviceAllocations(), 4u);
        EXPECT_EQ(device.held.size(), 4u);
        EXPECT_EQ(blocks.deviceBytes(), 4000u);
        EXPECT_EQ(blocks.allocations(), 28u);
        EXPECT_EQ(blocks.allocatedBytes(), 2800u);
        std::set<VkDeviceMemory> type0, type1;
        for (size_t i = 0; i < taken.size(); ++i) (i < 25 ? type0 : type1).insert(taken[i].memory);
        EXPECT_EQ(type0.size(), 3u);
        EXPECT_EQ(type1.size(), 1u);
        EXPECT_FALSE(type0.count(*type1.begin()));
        EXPECT_EQ(taken[26].memoryType, 1u);
        // Ranges of one block never overlap.
        std::map<VkDeviceMemory, std::set<uint64_t>> offsets;
        for (const Vk::Allocation& a : taken) EXPECT_TRUE(offsets[a.memory].insert(a.offset).second);

        // Emptying the first block of type 0 gives it back; the others stay.
        const VkDeviceMemory first = taken[0].memory;
        // Frees every range in the first block of type 0, so that block becomes empty.
        for (const Vk::Allocation& a : taken)
            if (a.memory == first) blocks.free(a);
        EXPECT_EQ(blocks.deviceAllocations(), 3u);
        EXPECT_FALSE(device.held.count(reinterpret_cast<uint64_t>(first)));
        // A resource over half a block gets a block of just its size.
        const Vk::Allocation large = blocks.allocate(0, 600, 256, linear);
        EXPECT_EQ(large.offset, 0u);
        EXPECT_EQ(device.held[reinterpret_cast<uint64_t>(large.memory)], 600u);
        blocks.free(large);
        EXPECT_EQ(blocks.deviceAllocations(), 3u);
        EXPECT_EQ(blocks.peakDeviceAllocations(), 4u);
        // Blocks still held at the end go back with the allocator.
    }
    // The allocator's destructor has handed every remaining block back to the device.
    EXPECT_TRUE(device.held.empty());
}

TEST(MemoryBlocks, TheAllocationCountLimitHoldsAndFailuresSayWhy) {
    StandInDevice device;
    // With at most two blocks, 20 ranges of 100 fill both, and the 21st request has nowhere to go.
    MemoryBlocks blocks = device.blocks(smallBlocks(2));
    std::vector<Vk::Allocation> taken;
    for (int i = 0; i < 20; ++i) taken.push_back(blocks.allocate(0, 100, 1, linear));
    const Vk::Allocation refused = blocks.allocate(0, 100, 1, linear);
    EXPECT_EQ(refused.memory, VK_NULL_HANDLE);
    EXPECT_EQ(blocks.lastFailure(), AllocationFailure::CountLimit);
    EXPECT_EQ(blocks.allocate(0, 900, 1, linear).memory, VK_NULL_HANDLE);  // a dedicated block counts too
    EXPECT_EQ(blocks.deviceAllocations(), 2u);
    EXPECT_EQ(blocks.allocations(), 20u);
    // Room freed in a block is used again within the limit.
    blocks.free(taken[13]);
    const Vk::Allocation again = blocks.allocate(0, 100, 1, linear);
    EXPECT_EQ(again.memory, taken[13].memory);
    EXPECT_EQ(again.offset, taken[13].offset);
    EXPECT_EQ(blocks.lastFailure(), AllocationFailure::None);
    EXPECT_EQ(blocks.peakDeviceAllocations(), 2u);

    // A device short of memory: smaller blocks down to what the resource
    // needs, then a clean refusal.
    StandInDevice tight;
    tight.refuseAbove = 300;
    MemoryBlocks tightBlocks = tight.blocks(smallBlocks());
    const Vk::Allocation small = tightBlocks.allocate(0, 200, 1, linear);
    ASSERT_NE(small.memory, VK_NULL_HANDLE);
    // The 1000- and 500-byte requests exceed 300 and are refused; 250 is accepted and holds the
    // 200-byte range.
    EXPECT_EQ(tight.held[reinterpret_cast<uint64_t>(small.memory)], 250u);  // 1000, 500, then 250
    // 400 bytes need a block of at least 400, which this device refuses, so the failure is
    // reported as DeviceRefused rather than CountLimit.
    const Vk::Allocation tooLarge = tightBlocks.allocate(0, 400, 1, linear);
    EXPECT_EQ(tooLarge.memory, VK_NULL_HANDLE);
    EXPECT_EQ(tightBlocks.lastFailure(), AllocationFailure::DeviceRefused);
    EXPECT_EQ(tightBlocks.deviceAllocations(), 1u);
    EXPECT_EQ(tightBlocks.allocations(), 1u);
}

TEST(MemoryBlocks, BlocksAreAnEighthOfSmallHeapsAndMappedOnceForAllTheirRanges) {
    MemoryBlocks::Limits limits;
    // Heap sizes of 8 GiB, 256 MiB and 0.
    limits.heapSizes = {uint64_t(8) << 30, uint64_t(256) << 20, 0};
    StandInDevice device;
    MemoryBlocks blocks = device.blocks(limits);
    EXPECT_EQ(blocks.blockSizeOf(0), MemoryBlocks::defaultBlockSize);
    // One eighth of the 256 MiB heap is 32 MiB; the large heap, the heap of size 0 and index 7,
    // past the list, all get the default block size.
    EXPECT_EQ(blocks.blockSizeOf(1), uint64_t(32) << 20);
    EXPECT_EQ(blocks.blockSizeOf(2), MemoryBlocks::defaultBlockSize);
    EXPECT_EQ(blocks.blockSizeOf(7), MemoryBlocks::defaultBlockSize);

    const Vk::Allocation a = blocks.allocate(1, 4096, 256, linear), b = blocks.allocate(1, 4096, 256, linear);
    ASSERT_EQ(a.memory, b.memory);
    // The mapping belongs to the block, so it is set through one range and read through the other.
    EXPECT_EQ(blocks.blockMapping(a), nullptr);
    char mapped[1];
    blocks.setBlockMapping(a, mapped);
    EXPECT_EQ(blocks.blockMapping(b), mapped);
    blocks.free(a);
    blocks.free(b);
    // Freeing both ranges empties the block, and it goes back to the device once, carrying its
    // single mapping.
    ASSERT_EQ(device.freedMappings.size(), 1u);
    EXPECT_EQ(device.freedMappings[0], mapped);
}

// Only a setting that is a whole positive number below the device's count lowers the limit. Zero,
// negative numbers, trailing characters, an empty string, a value past 32 bits or one above the
// device's count all leave the device's limit, so 5000 keeps 4096.
TEST(MemoryBlocks, ATestMayLowerTheDevicesAllocationCountButNeverRaiseIt) {
    struct Case {
        uint32_t device;
        const char* setting;
        uint32_t limit;
    };
    for (const Case& c : std::vector<Case>{{4096, nullptr, 4096},
                                           {4096, "256", 256},
                                           {4096, "5000", 4096},
                                           {UINT32_MAX, "256", 256},
                                           {4096, "0", 4096},
                                           {4096, "-1", 4096},
                                           {4096, "256x", 4096},
                                           {4096, "", 4096},
                                           {4096, "99999999999", 4096}})
        EXPECT_EQ(Vk::Allocator::allocationLimitOf(c.device, c.setting), c.limit) << (c.setting ? c.setting : "none");
}

}  // namespace
