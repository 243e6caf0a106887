// GPU memory on the device of a real graphics context (private X server,
// software Vulkan driver, validation layer on: a misplaced binding ends the
// program): threads make and drop buffers and images at once, as the
// meshing workers, the loading thread and the main thread do.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "Core/Settings.h"
#include "Graphics/GraphicsContext.h"
#include "Graphics/Vk/Allocator.h"
#include "Graphics/Vk/Buffer.h"
#include "Graphics/Vk/Device.h"
#include "UI/XSession.h"

namespace {

// The validation layer is not built for ThreadSanitizer, which takes its
// inner locking for races: a run under it goes without the layer.
#ifdef __SANITIZE_THREAD__
constexpr bool underThreadSanitizer = true;
#else
constexpr bool underThreadSanitizer = false;
#endif

class GpuMemory : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("DISPLAY", x.displayName().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        settings.validationLayers = !underThreadSanitizer;
        ASSERT_EQ(SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    void TearDown() override {
        settings.validationLayers = false;
        SDL_Quit();
    }
    test::XSession x;
};

// Every mapped buffer keeps the bytes its thread wrote while other threads
// take and free ranges of the same blocks; once all are gone, so are the
// blocks they alone used.
TEST_F(GpuMemory, BuffersAndImagesMadeAtOnceByManyWorkersNeverShareBytes) {
    GraphicsContext context;
    std::shared_ptr<Vk::Device> device = context.getDevice();
    Vk::Allocator& allocator = device->getAllocator();
    const uint64_t blocksBefore = allocator.liveAllocations(), rangesBefore = allocator.allocations();

    constexpr int threadCount = 4, rounds = 150, kept = 24;
    std::vector<int> damaged(threadCount, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            struct Held {
                std::unique_ptr<Vk::Buffer> buffer;
                uint8_t fill;
            };
            std::vector<Held> held;
            std::vector<std::unique_ptr<Vk::Image>> images;
            auto intact = [](const Held& h) {
                const auto* bytes = static_cast<const uint8_t*>(h.buffer->hostdata());
                for (uint64_t i = 0; i < h.buffer->getSize(); i += 61)
                    if (bytes[i] != h.fill) return false;
                return bytes[h.buffer->getSize() - 1] == h.fill;
            };
            for (int round = 0; round < rounds; ++round) {
                // Sizes from a few bytes to 1.5 MiB, and now and then one past
                // half a block.
                const uint64_t size = round % 50 == 49 ? (40ull << 20) : 7 + uint64_t(round * 7919 + t * 104729) % (3 << 19);
                const auto fill = uint8_t(t * 64 + round);
                held.push_back({std::make_unique<Vk::Buffer>(
                                    device, size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                                    VK_SHARING_MODE_EXCLUSIVE),
                                fill});
                std::memset(held.back().buffer->hostdata(), fill, size);
                if (round % 5 == 0)
                    images.push_back(std::make_unique<Vk::Image>(
                        device, VK_IMAGE_TYPE_2D, 64 + round, 32, VK_FORMAT_R8G8B8A8_SRGB,
                        VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                        VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 1, 0, VK_IMAGE_TILING_OPTIMAL, VK_SHARING_MODE_EXCLUSIVE));
                if (images.size() > 6) images.erase(images.begin());
                if (held.size() > kept) {
                    // Drop one from the middle, so free ranges lie between taken ones.
                    const size_t drop = size_t(round * 31) % held.size();
                    if (!intact(held[drop])) ++damaged[t];
                    held.erase(held.begin() + long(drop));
                }
            }
            for (const Held& h : held)
                if (!intact(h)) ++damaged[t];
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < threadCount; ++t) EXPECT_EQ(damaged[t], 0) << "thread " << t;
    EXPECT_EQ(allocator.allocations(), rangesBefore);
    EXPECT_EQ(allocator.liveAllocations(), blocksBefore);
    EXPECT_LE(allocator.peakAllocations(), allocator.allocationLimit());
}

}  // namespace
