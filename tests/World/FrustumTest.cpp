// The view frustum and the chunk walk of the world drawing: which chunks a
// frame visits, which it hands on for drawing, and that the walk marks them
// wanted without loading anything.
#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "World/Chunk.h"
#include "World/Frustum.h"
#include "GameWorld.h"
#include "ManualWorld.h"
#include "World/ChunkTree.h"

namespace {

const double t70 = std::tan(70.0 * 0.017452778 * 0.5);

// A camera at `eye` looking along +y, z up, x to the right.
Frustum lookingNorth(glm::dvec3 eye, double aspect, int viewDistance) {
    return Frustum::build(eye, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, t70, aspect, viewDistance, eye);
}

TEST(Frustum, TheWalkedRangeIsTheFlooredPositionPlusTheViewDistanceCappedInHeight) {
    Frustum f = Frustum::build({5.5, -3.2, 70.9}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, t70, 1.25, 8, {5.5, -3.2, 70.9});
    EXPECT_EQ(f.rangeMin, glm::ivec3(-123, -132, -58));
    EXPECT_EQ(f.rangeMax, glm::ivec3(133, 124, 198));
    f = lookingNorth({32.0, -0.5, 0.0}, 1.25, 12);
    EXPECT_EQ(f.rangeMin, glm::ivec3(32 - 192, -1 - 192, -128));
    EXPECT_EQ(f.rangeMax, glm::ivec3(32 + 192, -1 + 192, 128));
}

TEST(Frustum, ChunkBoxesAreTestedAgainstTheFivePlanes) {
    const Frustum f = lookingNorth({8.0, 8.0, 8.0}, 1000.0 / 800.0, 8);
    EXPECT_TRUE(f.admitsChunk({0, 32, 0}));     // straight ahead
    EXPECT_TRUE(f.admitsChunk({0, 0, 0}));      // around the eye
    EXPECT_FALSE(f.admitsChunk({0, -64, 0}));   // 56 blocks behind: fails left and right
    EXPECT_FALSE(f.admitsChunk({0, 160, 0}));   // beyond the far plane
    EXPECT_FALSE(f.admitsChunk({0, 64, 112}));  // far above the top plane
}

// The window's aspect must be a floating-point ratio: taken as the integer
// 1000 / 800 = 1 the side planes close in and cull the screen's edges.
TEST(Frustum, AChunkAtTheScreensEdgeNeedsTheTrueAspect) {
    const glm::ivec3 nearTheRightEdge(192, 232, 0);
    EXPECT_TRUE(lookingNorth({0.0, 0.0, 8.0}, 1000.0 / 800.0, 16).admitsChunk(nearTheRightEdge));
    EXPECT_FALSE(lookingNorth({0.0, 0.0, 8.0}, double(1000 / 800), 16).admitsChunk(nearTheRightEdge));
}

TEST(ChunkWalk, VisitsTheLoadedChunksInViewInOrderAndLoadsNothing) {
    test::GameWorld world(-32, 31);  // chunks -32 to 16 on every axis
    // View distance 1 from (8, 8, 8), looking north: x and y within 16 of 8.
    const Frustum f = lookingNorth({8.5, 8.5, 8.5}, 1.25, 1);
    std::vector<glm::ivec3> drawn;
    world->drawChunks(f, [&](const std::shared_ptr<Chunk>& chunk) { drawn.push_back(chunk->origin); });
    ASSERT_FALSE(drawn.empty());
    for (size_t i = 0; i < drawn.size(); ++i) {
        const glm::ivec3 o = drawn[i];
        EXPECT_TRUE(o.x + 16 > f.rangeMin.x && o.x < f.rangeMax.x) << o.x;
        EXPECT_TRUE(o.y + 16 > f.rangeMin.y && o.y < f.rangeMax.y) << o.y;
        EXPECT_TRUE(f.admitsChunk(o));
        if (i > 0) {
            const glm::ivec3 p = drawn[i - 1];
            EXPECT_TRUE(p.x < o.x || (p.x == o.x && (p.y < o.y || (p.y == o.y && p.z < o.z)))) << "walk order";
        }
    }
    // The chunk ahead is drawn, the one behind (in range) is not.
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), glm::ivec3(0, 16, 0)), drawn.end());
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), glm::ivec3(16, 16, 0)), drawn.end());
    EXPECT_EQ(std::find(drawn.begin(), drawn.end(), glm::ivec3(0, -32, 0)), drawn.end());  // out of range

    // Nothing outside the loaded box is made by the walk.
    const Frustum far = lookingNorth({8.5, 500.5, 8.5}, 1.25, 2);
    std::vector<glm::ivec3> none;
    world->drawChunks(far, [&](const std::shared_ptr<Chunk>& chunk) { none.push_back(chunk->origin); });
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(world->getChunk(0, 496, 0, false, true), nullptr);
}

// The walk prunes subtrees by their boxes; it must still draw exactly the
// chunks of the range that the chunk box test admits, in ascending x, y, z,
// and mark every chunk of the range, and only those, wanted for the next
// cache pass. Cameras all around, over clusters of chunks with holes that
// straddle the places where the tree's digits roll over (signed coordinates
// wrapping at 0, a bottom node's 2048 blocks, a 262144-block node).
TEST(ChunkWalk, DrawsWhatTheRangeAndChunkTestAdmitAndMarksTheWholeRange) {
    test::ManualWorld world;
    ChunkTree& tree = *world.getChunkTree();
    std::mt19937 random(30);
    const std::vector<glm::ivec3> centres = {{0, 0, 0}, {2048, -2048, 64}, {262144, 30000, -2048}};
    std::vector<glm::ivec3> origins;
    for (const glm::ivec3& c : centres) {
        for (int x = c.x - 96; x < c.x + 96; x += 16) {
            for (int y = c.y - 96; y < c.y + 96; y += 16) {
                for (int z = c.z - 48; z < c.z + 48; z += 16) {
                    if (random() % 10 < 3) continue;
                    world.getChunk(x, y, z, true, false);
                    origins.emplace_back(x, y, z);
                }
            }
        }
    }
    std::sort(origins.begin(), origins.end(),
              [](glm::ivec3 a, glm::ivec3 b) { return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z); });
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const int viewDistances[] = {1, 2, 3, 5, 8};
    const double aspects[] = {1.25, 0.5, 2.0};
    for (int trial = 0; trial < 90; ++trial) {
        const glm::dvec3 eye = glm::dvec3(centres[size_t(trial) % centres.size()]) +
                               glm::dvec3(unit(random) * 80.0, unit(random) * 80.0, unit(random) * 40.0);
        const double yaw = unit(random) * 3.2, pitch = unit(random) * 1.5;
        const glm::dvec3 f(std::cos(pitch) * std::sin(yaw), std::cos(pitch) * std::cos(yaw), std::sin(pitch));
        const glm::dvec3 r = glm::normalize(glm::cross(f, glm::dvec3(0, 0, 1)));
        const glm::dvec3 u = glm::cross(r, f);
        const double t = std::tan((0.35 + 0.35 * (unit(random) + 1.0)) * 0.5 * 3.1415);
        const int viewDistance = viewDistances[size_t(trial / 3) % 5];
        const Frustum frustum = Frustum::build(eye, f, u, r, t, aspects[size_t(trial) % 3], viewDistance, eye);
        const auto inRange = [&](glm::ivec3 o) {
            for (int axis = 0; axis < 3; ++axis) {
                if (!(o[axis] + 16 > frustum.rangeMin[axis] && o[axis] < frustum.rangeMax[axis])) return false;
            }
            return true;
        };
        std::vector<glm::ivec3> expected;
        for (const glm::ivec3& o : origins) {
            if (inRange(o) && frustum.admitsChunk(o)) expected.push_back(o);
        }
        // Two passes leave every chunk idle (the chunks were made retained).
        tree.cache();
        tree.cache();
        std::vector<glm::ivec3> drawn;
        world.drawChunks(frustum, [&](const std::shared_ptr<Chunk>& chunk) { drawn.push_back(chunk->origin); });
        ASSERT_EQ(drawn, expected) << "trial " << trial;
        tree.cache();
        for (const glm::ivec3& o : origins) {
            const bool inUse = tree.get(world, unsigned(o.x), unsigned(o.y), unsigned(o.z), false, false) != nullptr;
            ASSERT_EQ(inUse, inRange(o)) << "trial " << trial << " chunk " << o.x << ' ' << o.y << ' ' << o.z;
        }
    }
}

}  // namespace
