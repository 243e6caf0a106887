// The CPU side of chunk meshes on the GPU: the buffer layout of a mesh slot,
// which buffers a new mesh reuses or replaces, and when replaced buffers
// are really released (never while a frame in flight may read them).
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Graphics/FrameRetirement.h"
#include "Graphics/MeshSlots.h"

namespace {

struct FakeBuffer {
    explicit FakeBuffer(uint64_t size) : size(size) {}
    uint64_t getSize() const { return size; }
    uint64_t size;
};

struct Slots {
    MeshSlots<FakeBuffer> slots;
    std::vector<std::shared_ptr<FakeBuffer>> retired;
    int made = 0;

    MeshLayout prepare(uint32_t indices, uint64_t vertices, uint64_t lights) {
        auto make = [this](uint64_t size) {
            ++made;
            return std::make_shared<FakeBuffer>(size);
        };
        return slots.prepareBack(indices, vertices, lights, make, make, [this](std::shared_ptr<FakeBuffer> buffer) {
            if (buffer) retired.push_back(std::move(buffer));
        });
    }
};

TEST(MeshLayout, IndicesThenVerticesThenLightsEachOn16ByteBoundaries) {
    struct Case {
        uint64_t indices, vertices, lights, vertexOffset, lightOffset, total;
    };
    const Case cases[] = {
        {6, 4, 0, 32, 32 + 224, 32 + 224},           // 24 index bytes round up to 32
        {12, 8, 1, 48, 48 + 448, 48 + 448 + 28},     // 48 bytes: vertices right behind
        {6, 4, 2, 32, 256, 256 + 56},                // 32 + 224 = 256 already aligned
        {0, 0, 3, 0, 0, 84},                         // lights alone
        {3, 3, 1, 16, 192, 192 + 28},                // 16 + 168 = 184 rounds up to 192
    };
    for (const Case& c : cases) {
        const MeshLayout layout = MeshLayout::of(c.indices, c.vertices, c.lights);
        EXPECT_EQ(layout.vertexOffset, c.vertexOffset) << c.indices;
        EXPECT_EQ(layout.lightOffset, c.lightOffset) << c.indices;
        EXPECT_EQ(layout.total, c.total) << c.indices;
    }
}

TEST(MeshSlots, BuffersGrowOnlyAndReplacedOnesAreRetired) {
    Slots s;
    s.prepare(6, 4, 0);
    ASSERT_EQ(s.made, 2);  // staging and device buffer of the back slot
    std::shared_ptr<FakeBuffer> firstDevice = s.slots.back().device;
    EXPECT_FALSE(s.slots.front().drawsFaces());  // nothing drawn before the swap
    s.slots.flip();
    EXPECT_TRUE(s.slots.front().drawsFaces());
    EXPECT_EQ(s.slots.front().device, firstDevice);

    // The next mesh goes to the other slot: new buffers there.
    s.prepare(6, 4, 0);
    EXPECT_EQ(s.made, 4);
    s.slots.flip();
    // Back to the first slot: a smaller mesh reuses its buffers ...
    s.prepare(3, 3, 0);
    EXPECT_EQ(s.made, 4);
    EXPECT_TRUE(s.retired.empty());
    EXPECT_EQ(s.slots.back().device, firstDevice);
    // ... a larger one replaces them, and the old ones are retired, not dropped.
    s.prepare(600, 400, 2);
    EXPECT_EQ(s.made, 6);
    ASSERT_EQ(s.retired.size(), 2u);
    EXPECT_EQ(s.retired[1], firstDevice);
    EXPECT_GE(s.slots.back().device->getSize(), MeshLayout::of(600, 400, 2).total);
}

// A light-emitting block with all faces hidden: the lights get a buffer of
// their own, so the light pass never binds a stale or missing one.
TEST(MeshSlots, LightsWithoutFacesGetABufferAndAnEmptyMeshNone) {
    Slots s;
    s.prepare(0, 0, 2);
    s.slots.flip();
    EXPECT_FALSE(s.slots.front().drawsFaces());
    ASSERT_TRUE(s.slots.front().emitsLights());
    EXPECT_GE(s.slots.front().device->getSize(), s.slots.front().lightOffset + 2 * 28);

    // Neither faces nor lights: no buffers made, nothing to draw or light.
    s.prepare(0, 0, 0);
    EXPECT_EQ(s.made, 2);
    s.slots.flip();
    EXPECT_FALSE(s.slots.front().drawsFaces());
    EXPECT_FALSE(s.slots.front().emitsLights());

    s.slots.release([&](std::shared_ptr<FakeBuffer> buffer) {
        if (buffer) s.retired.push_back(std::move(buffer));
    });
    EXPECT_EQ(s.retired.size(), 2u);
    EXPECT_FALSE(s.slots.back().emitsLights());
}

TEST(FrameRetirement, ObjectsLiveUntilEveryFrameThatMayReadThemHasCompleted) {
    FrameRetirement retirement;
    auto buffer = std::make_shared<int>(1);
    std::weak_ptr<int> watch = buffer;
    // Dropped while frames 1..7 had begun (7 may still be on the GPU).
    retirement.retire(std::move(buffer), 7);
    retirement.releaseCompleted(6);
    EXPECT_FALSE(watch.expired());
    retirement.releaseCompleted(7);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(retirement.pending(), 0u);

    // In order, and a late reader of the counter never releases early.
    auto a = std::make_shared<int>(2), b = std::make_shared<int>(3);
    std::weak_ptr<int> watchA = a, watchB = b;
    retirement.retire(std::move(a), 10);
    retirement.retire(std::move(b), 9);  // taken as 10
    retirement.releaseCompleted(9);
    EXPECT_FALSE(watchA.expired());
    EXPECT_FALSE(watchB.expired());
    retirement.releaseAll();
    EXPECT_TRUE(watchA.expired() && watchB.expired());
    retirement.retire(nullptr, 1);
    EXPECT_EQ(retirement.pending(), 0u);
}

}  // namespace
