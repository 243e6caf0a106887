#include <algorithm>
#include <array>
#include <atomic>
#include <random>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "Block/Block.h"
#include "Core/Format.h"
#include "ManualWorld.h"
#include "Presentation/FrameCounter.h"
#include "World/ChunkRenderer.h"
#include "World/ChunkTree.h"

namespace {

using test::ManualWorld;
using Flag = ChunkTree::Flag;

TEST(ChunkTreeKeys, TakeSevenBitDigitsOfXThenYThenZ) {
    unsigned x = 0xFE000000u | (5u << 18) | (6u << 11) | (7u << 4) | 0xF;
    EXPECT_EQ(ChunkTree::digit(0, x, 0, 0), 127);
    EXPECT_EQ(ChunkTree::digit(1, x, 0, 0), 5);
    EXPECT_EQ(ChunkTree::digit(2, x, 0, 0), 6);
    EXPECT_EQ(ChunkTree::digit(3, x, 0, 0), 7);
    EXPECT_EQ(ChunkTree::digit(7, 0, 9u << 4, 0), 9);
    EXPECT_EQ(ChunkTree::digit(11, 0, 0, unsigned(-16)), 127);
    EXPECT_EQ(ChunkTree::digit(8, 0, 0, unsigned(-16)), 127);
}

TEST(ChunkTree, LookupsWithoutCreateFindNothingAndMakeNothing) {
    ManualWorld world;
    EXPECT_EQ(world.getChunk(0, 0, 0, false, false), nullptr);
    EXPECT_EQ(world.getChunk(0, 0, 0, false, true), nullptr);
    EXPECT_EQ(world.chunkTree->find(0, 0, 0, true), nullptr);
    EXPECT_TRUE(world.loads().empty());
    EXPECT_EQ(world.getNumLoadedChunks(), 0);
}

TEST(ChunkTree, CreatesAChunkOnceAndSetsItLoadingBeforeTheLoadBegins) {
    ManualWorld world;
    auto chunk = world.getChunk(-16, 32, 4080, true, false);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->origin, glm::ivec3(-16, 32, 4080));
    EXPECT_TRUE(chunk->isLoading());
    EXPECT_TRUE(world.loadingFlagSetAtBegin);
    EXPECT_EQ(world.getChunk(-16, 32, 4080, true, false), chunk);
    EXPECT_EQ(world.loads().size(), 1u);
    EXPECT_EQ(world.getNumLoadedChunks(), 1);
    // Every cell of the chunk leads to it.
    EXPECT_EQ(world.chunkTree->find(unsigned(-1), 47, 4095), chunk.get());
    EXPECT_EQ(chunk->tree.lock(), world.chunkTree);
}

TEST(ChunkTree, ChunksAreMadeOnlyAtOriginsOnTheGrid) {
    ManualWorld world;
    auto chunk = world.getChunk(-7, 33, 15, true, false);
    EXPECT_EQ(chunk->origin, glm::ivec3(-16, 32, 0));
    EXPECT_EQ(world.getChunk(-16, 32, 0, true, false), chunk);
    EXPECT_EQ(world.loads().size(), 1u);
}

TEST(ChunkTree, IdleChunksAreSeenOnlyByPeekOrCreateAndRevivedWithoutReloading) {
    ManualWorld world;
    auto chunk = world.makeLoaded(0, 0, 0);
    world.cacheChunks();  // nothing retained it
    EXPECT_EQ(world.getChunk(0, 0, 0, false, false), nullptr);
    EXPECT_EQ(world.getChunk(0, 0, 0, false, true), chunk);
    EXPECT_FALSE(world.isChunkLoaded(0, 0, 0));
    EXPECT_EQ(world.getChunk(0, 0, 0, true, false), chunk);
    EXPECT_EQ(world.getChunk(0, 0, 0, false, false), chunk);
    EXPECT_TRUE(world.isChunkLoaded(5, 5, 5));
    EXPECT_EQ(world.loads().size(), 1u);
}

TEST(ChunkTree, ChildrenShareNoFlagBits) {
    // z origins 16·i and 16·(i + 32) are children i and i + 32 of one node.
    ManualWorld world;
    for (int i : {0, 1, 31, 63, 64, 95, 127}) world.makeLoaded(0, 0, 16 * i);
    for (int pass = 0; pass < 2; ++pass) {
        world.chunkTree->retain(world, {0, 0, 16 * 31, 16, 16, 16 * 32});
        world.chunkTree->retain(world, {0, 0, 16 * 64, 16, 16, 16 * 65});
        world.cacheChunks();
    }
    for (int i : {0, 1, 63, 95, 127}) EXPECT_EQ(world.getChunk(0, 0, 16 * i, false, false), nullptr) << i;
    EXPECT_NE(world.getChunk(0, 0, 16 * 31, false, false), nullptr);
    EXPECT_NE(world.getChunk(0, 0, 16 * 64, false, false), nullptr);
}

TEST(ChunkTreeRetain, LoadsTheChunksMeetingTheHalfOpenBox) {
    struct Case {
        BoundingBox<int> box;
        size_t chunks;
    };
    const Case cases[] = {
        {{0, 0, 0, 16, 16, 16}, 1},
        {{-16, 0, 0, 16, 16, 16}, 2},
        {{0, 0, 0, 4096, 16, 16}, 256},
        {{1, 1, 1, 2, 2, 2}, 1},
        {{-1, -1, -1, 1, 1, 1}, 8},
        {{0, 0, 0, 0, 16, 16}, 0},
        {{0, 0, 0, 16, 16, -16}, 0},
        // the outermost chunks of the 32-bit range are no part of the world
        {{INT32_MIN, 0, 0, INT32_MIN + 1, 1, 1}, 0},
        {{INT32_MAX - 1, 0, 0, INT32_MAX, 1, 1}, 0},
        {{INT32_MIN + 15, 0, 0, INT32_MIN + 17, 1, 1}, 1},
        {{INT32_MAX - 17, 0, 0, INT32_MAX, 1, 1}, 1},
    };
    for (const Case& c : cases) {
        ManualWorld world;
        world.chunkTree->retain(world, c.box);
        EXPECT_EQ(world.loads().size(), c.chunks) << c.box.minX << " " << c.box.maxX;
    }
    ManualWorld world;
    world.chunkTree->retain(world, {0, 0, 0, 16, 16, 16});
    world.chunkTree->retain(world, {0, 0, 0, 16, 16, 16});
    EXPECT_EQ(world.loads().size(), 1u);
}

TEST(ChunkTreeRetain, VisitsXThenYThenZAscendingAcrossNegativeCoordinates) {
    ManualWorld world;
    world.chunkTree->retain(world, {-32, -16, -2097152 - 16, 16, 16, -2097152 + 16});
    std::vector<std::string> expected;
    for (int x : {-32, -16, 0}) {
        for (int y : {-16, 0}) {
            for (int z : {-2097152 - 16, -2097152}) expected.push_back(formatString("$+ $+ $+", x, y, z));
        }
    }
    EXPECT_EQ(world.loadOrigins(), expected);

    ManualWorld extremes;
    extremes.chunkTree->retain(extremes, {INT32_MIN, 0, 0, INT32_MIN + 48, 16, 16});
    extremes.chunkTree->retain(extremes, {-1, 0, 0, 32, 16, 16});
    EXPECT_EQ(extremes.loadOrigins(), (std::vector<std::string>{"-2147483632 0 0", "-2147483616 0 0", "-16 0 0",
                                                                "0 0 0", "16 0 0"}));
}

TEST(ChunkTree, MakesNoChunkOutsideTheWorld) {
    ManualWorld world;
    const int lo = INT32_MIN, hi = INT32_MAX & ~15;
    for (auto [x, y, z] : {std::array{lo, 0, 0}, {0, hi, 0}, {0, 0, lo}, {hi, hi, hi}}) {
        EXPECT_EQ(world.getChunk(x, y, z, true, false), nullptr) << x << " " << y << " " << z;
    }
    EXPECT_TRUE(world.loads().empty());
    EXPECT_NE(world.getChunk(lo + 16, hi - 16, lo + 16, true, false), nullptr);
    EXPECT_EQ(world.loads().size(), 1u);
}

TEST(ChunkTreePurge, RunsOnEverySixteenthCallAndFreesIdleMeshes) {
    ManualWorld world;
    auto chunk = world.makeLoaded(0, 0, 0);
    chunk->renderer = std::make_shared<ChunkRenderer>(world, chunk->origin);
    chunk->renderer->vertices.resize(4);  // a mesh, last drawn 100 frames ago
    frameCounter = 100;
    world.chunkTree->cache();  // idle from here on
    for (int call = 1; call <= 15; ++call) {
        world.chunkTree->purge(world);
        ASSERT_FALSE(chunk->renderer->vertices.empty()) << call;
    }
    world.chunkTree->purge(world);
    EXPECT_TRUE(chunk->renderer->vertices.empty());
    EXPECT_EQ(world.chunkTree->purgeCounter.load(), 0);
}

TEST(ChunkTreePurge, RetriesSubtreesWhoseMeshesCouldNotBeFreed) {
    ManualWorld world;
    auto chunk = world.makeLoaded(0, 0, 0);
    chunk->renderer = std::make_shared<ChunkRenderer>(world, chunk->origin);
    chunk->renderer->vertices.resize(4);
    chunk->renderer->state = ChunkRenderer::Meshing;
    frameCounter = 5;
    world.chunkTree->cache();
    for (int call = 0; call < 16; ++call) world.chunkTree->purge(world);
    EXPECT_FALSE(chunk->renderer->vertices.empty());
    chunk->renderer->state = ChunkRenderer::Idle;
    for (int call = 0; call < 16; ++call) world.chunkTree->purge(world);
    EXPECT_TRUE(chunk->renderer->vertices.empty());
}

TEST(ChunkTreeFlush, HandsEachMarkedChunkOnce) {
    ManualWorld world;
    auto a = world.makeLoaded(0, 0, 0);
    auto b = world.makeLoaded(-4096, 16, 0);
    world.makeLoaded(16, 0, 0);
    a->markNeedsSaving();
    b->markNeedsSaving();
    b->markNeedsSaving();
    std::vector<Chunk*> flushed;
    world.flushChunks([&](std::shared_ptr<Chunk> chunk) { flushed.push_back(chunk.get()); });
    // In digit order: x = -4096 lies under the top digit 127.
    EXPECT_EQ(flushed, (std::vector<Chunk*>{a.get(), b.get()}));
    flushed.clear();
    world.flushChunks([&](std::shared_ptr<Chunk> chunk) { flushed.push_back(chunk.get()); });
    EXPECT_TRUE(flushed.empty());
}

TEST(ChunkTreeFlush, ReachesChunksThatWentIdle) {
    // An idle chunk edited in place must still be saved.
    ManualWorld world;
    auto chunk = world.makeLoaded(32, 32, 32);
    world.cacheChunks();
    ASSERT_EQ(world.getChunk(32, 32, 32, false, false), nullptr);
    chunk->markNeedsSaving();
    int flushed = 0;
    world.flushChunks([&](std::shared_ptr<Chunk> c) { flushed += c == chunk; });
    EXPECT_EQ(flushed, 1);
    // Retained marks, though, are not set below an idle child.
    chunk->retain();
    world.cacheChunks();
    EXPECT_EQ(world.getChunk(32, 32, 32, false, false), nullptr);
}

TEST(ChunkTreeFlush, MarksEveryChunkWithMachinesIdleOrNot) {
    // The final save stages every machine, also one changed outside the
    // machine pass (whose chunk nothing marked).
    ManualWorld world;
    auto idle = world.makeLoaded(32, 32, 32);
    world.cacheChunks();
    ASSERT_EQ(world.getChunk(32, 32, 32, false, false), nullptr);
    auto inUse = world.makeLoaded(-4096, 16, 0);
    auto withoutMachines = world.makeLoaded(0, 0, 0);
    idle->markHasMachines();
    inUse->markHasMachines();
    world.chunkTree->markMachinesForFlush();
    std::set<Chunk*> flushed;
    world.flushChunks([&](std::shared_ptr<Chunk> chunk) { flushed.insert(chunk.get()); });
    EXPECT_EQ(flushed, (std::set<Chunk*>{idle.get(), inUse.get()}));
}

TEST(ChunkTree, RetainMarksKeepAChunkInUseForOneCachePass) {
    ManualWorld world;
    auto chunk = world.makeLoaded(0, 0, 0);
    chunk->retain();
    world.cacheChunks();
    EXPECT_NE(world.getChunk(0, 0, 0, false, false), nullptr);
    world.cacheChunks();
    EXPECT_EQ(world.getChunk(0, 0, 0, false, false), nullptr);
}

// Two holders moving their boxes about (steps, jumps, new sizes, a tick
// without asking), beside one-tick marks and revivals, leave exactly the
// chunks in use after every cache pass that retaining both boxes before each
// pass does, and load the same chunks; purge passes run in between.
TEST(ChunkTreeKeep, KeepsTheChunksThatRetainingEveryTickWould) {
    ManualWorld retained, held;
    std::mt19937 random(7);
    struct Holder {
        int x = 0, y = 0, z = 0, radius = 1;
    } holders[2];
    holders[1].x = 48;
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    for (int tick = 0; tick < 600; ++tick) {
        for (Holder& h : holders) {
            const int what = pick(20);
            if (what < 6) {
                // Wandering within a small region: few chunks to make.
                h.x = std::clamp(h.x + 16 * (pick(3) - 1), -64, 64);
                h.y = std::clamp(h.y + 16 * (pick(3) - 1), -32, 32);
                h.z = std::clamp(h.z + 16 * (pick(3) - 1), -32, 32);
            } else if (what == 6) {
                h.x = 16 * (pick(9) - 4);
            } else if (what == 7) {
                h.radius = pick(3);
            }
            if (what == 8) continue;  // not asked for this tick
            const BoundingBox<int> box{h.x - 16 * h.radius, h.y - 16 * h.radius, h.z - 16 * h.radius,
                                       h.x + 16 * h.radius + 1, h.y + 16 * h.radius, h.z + 16 * h.radius};
            retained.chunkTree->retain(retained, box);
            held.chunkTree->keep(held, &h, box);
        }
        const int x = 16 * (pick(13) - 6), y = 16 * (pick(5) - 2), z = 16 * (pick(5) - 2);
        if (pick(4) == 0) {
            retained.getChunk(x, y, z, true, false);
            held.getChunk(x, y, z, true, false);
        } else if (auto chunk = retained.getChunk(x, y, z, false, true)) {
            chunk->retain();
            held.getChunk(x, y, z, false, true)->retain();
        }
        retained.cacheChunks();
        held.cacheChunks();

        ASSERT_EQ(retained.getNumLoadedChunks(), held.getNumLoadedChunks()) << "tick " << tick;
        for (const auto& chunk : retained.loads()) {
            const glm::ivec3 o = chunk->origin;
            ASSERT_EQ(retained.getChunk(o.x, o.y, o.z, false, false) != nullptr,
                      held.getChunk(o.x, o.y, o.z, false, false) != nullptr)
                << "tick " << tick << " chunk " << o.x << " " << o.y << " " << o.z;
        }
    }
    auto origins = [](ManualWorld& world) {
        auto list = world.loadOrigins();
        return std::set<std::string>(list.begin(), list.end());
    };
    EXPECT_EQ(origins(retained), origins(held));
}

// A holder that jumps far several times in a row makes at most the
// allowance of new chunks in a tick, nearest to the middle of its box first,
// none of the boxes it left before their turn came, and in the end every
// chunk of the box it stays in.
TEST(ChunkTreeKeep, FarJumpsMakeTheAllowanceATickNearestFirstAndInTheEndEveryChunk) {
    ManualWorld world;
    world.chunkTree->chunksPerPass = 40;
    const int holder = 0;
    // 8 x 8 x 4 chunks around (x, 0, 0).
    auto boxAt = [](int x) { return BoundingBox<int>{x - 64, -64, -32, x + 64, 64, 32}; };
    for (int jump = 0; jump < 5; ++jump) {
        world.chunkTree->keep(world, &holder, boxAt(jump * 4096));
        ASSERT_EQ(world.loads().size(), 40u) << "jump " << jump;
    }
    world.cacheChunks();
    EXPECT_EQ(world.loads().front()->origin, glm::ivec3(0, 0, 0));

    const int last = 4 * 4096;
    size_t before = world.loads().size();
    for (int tick = 0; tick < 100 && world.chunkTree->wantedCount() > 0; ++tick) {
        world.chunkTree->keep(world, &holder, boxAt(last));
        world.cacheChunks();
        ASSERT_LE(world.loads().size() - before, 40u) << "tick " << tick;
        before = world.loads().size();
    }
    EXPECT_EQ(world.chunkTree->wantedCount(), 0u);
    // The chunks of the first box beyond the first tick's share were never
    // made: the holder had left.
    auto loads = world.loads();
    ASSERT_EQ(loads.size(), 40u + 8u * 8u * 4u);
    std::vector<int> distances;
    for (size_t i = 40; i < loads.size(); ++i) {
        const glm::ivec3 d = loads[i]->origin / 16 - glm::ivec3(last / 16, 0, 0);
        distances.push_back(d.x * d.x + d.y * d.y + d.z * d.z);
    }
    EXPECT_TRUE(std::is_sorted(distances.begin(), distances.end()));
    for (int x = last - 64; x < last + 64; x += 16) {
        for (int y = -64; y < 64; y += 16) {
            for (int z = -32; z < 32; z += 16) {
                ASSERT_NE(world.getChunk(x, y, z, false, false), nullptr) << x << " " << y << " " << z;
            }
        }
    }
    // Other creators count against the allowance too.
    world.chunkTree->keep(world, &holder, boxAt(0));
    EXPECT_EQ(world.chunkTree->madeThisPass(), 40u);
    world.getChunk(0, 0, 4096, true, false);
    EXPECT_EQ(world.chunkTree->madeThisPass(), 41u);
}

// However far loading falls behind, holds keep at most maxLoadsInFlight
// chunks loading: the rest wait as coordinates and are made, nearest first,
// as loads end, until every chunk of the box is there.
TEST(ChunkTreeKeep, MakesNoMoreWhileTheMostLoadsAreInFlight) {
    ManualWorld world;
    world.chunkTree->maxLoadsInFlight = 20;
    const int holder = 0;
    const BoundingBox<int> box{-64, -64, -32, 64, 64, 32};  // 8 x 8 x 4 chunks
    for (int tick = 0; tick < 5; ++tick) {
        world.chunkTree->keep(world, &holder, box);
        world.cacheChunks();
    }
    ASSERT_EQ(world.loads().size(), 20u);
    EXPECT_EQ(world.chunkTree->loadsInFlight(), 20u);
    for (int i = 0; i < 5; ++i) world.loads()[size_t(i)]->markLoadingComplete(world);
    EXPECT_EQ(world.chunkTree->loadsInFlight(), 15u);
    world.chunkTree->keep(world, &holder, box);
    EXPECT_EQ(world.loads().size(), 25u);
    EXPECT_EQ(world.chunkTree->loadsInFlight(), 20u);

    for (int tick = 0; tick < 100 && world.chunkTree->wantedCount() > 0; ++tick) {
        for (const auto& chunk : world.loads()) {
            if (chunk->isLoading()) chunk->markLoadingComplete(world);
        }
        world.chunkTree->keep(world, &holder, box);
        ASSERT_LE(world.chunkTree->loadsInFlight(), 20u);
        world.cacheChunks();
    }
    EXPECT_EQ(world.loads().size(), 8u * 8u * 4u);
    std::vector<int> distances;
    for (const auto& chunk : world.loads()) {
        const glm::ivec3 d = chunk->origin / 16;
        distances.push_back(d.x * d.x + d.y * d.y + d.z * d.z);
    }
    EXPECT_TRUE(std::is_sorted(distances.begin(), distances.end()));
}

// A chunk whose retainer leaves right after a purge pass still goes idle and
// frees its meshes at a later one.
TEST(ChunkTreePurge, FreesTheMeshesOfChunksLeftRightAfterAPass) {
    for (bool useKeep : {false, true}) {
        ManualWorld world;
        auto chunk = world.makeLoaded(0, 0, 0);
        chunk->renderer = std::make_shared<ChunkRenderer>(world, chunk->origin);
        chunk->renderer->vertices.resize(4);
        frameCounter = 100;
        const int holder = 0;
        for (int tick = 0; tick < 16; ++tick) {
            if (useKeep) {
                world.chunkTree->keep(world, &holder, {0, 0, 0, 16, 16, 16});
            } else {
                world.chunkTree->retain(world, {0, 0, 0, 16, 16, 16});
            }
            world.cacheChunks();
        }
        ASSERT_EQ(world.chunkTree->purgeCounter.load(), 0);  // the pass ran with the chunk in use
        ASSERT_FALSE(chunk->renderer->vertices.empty());
        for (int tick = 0; tick < 16; ++tick) world.cacheChunks();
        EXPECT_EQ(world.getChunk(0, 0, 0, false, false), nullptr) << useKeep;
        EXPECT_TRUE(chunk->renderer->vertices.empty()) << useKeep;
    }
}

// Creators, retainers, readers, cachers, purgers and flushers on one tree at
// once: every chunk is made exactly once and every creator gets that chunk.
TEST(ChunkTreeConcurrency, ManyThreadsOnOneTree) {
    ManualWorld world;
    constexpr int span = 6;  // chunks per axis
    std::atomic<bool> stop{false};
    std::atomic<int> flushed{0};
    std::vector<std::thread> threads;
    std::vector<std::vector<Chunk*>> seen(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < span * span * span; ++i) {
                int n = (i * 7 + t * 13) % (span * span * span);
                int x = 16 * (n % span) - 48, y = 16 * (n / span % span) - 48, z = 16 * (n / span / span) - 48;
                auto chunk = world.getChunk(x, y, z, true, false);
                seen[t].push_back(chunk.get());
                chunk->markNeedsSaving();
                chunk->retain();
            }
        });
    }
    threads.emplace_back([&] {
        while (!stop) world.chunkTree->retain(world, {-48, -48, -48, 48, 48, 48});
    });
    threads.emplace_back([&] {
        while (!stop) {
            world.cacheChunks();
            world.chunkTree->purge(world);
        }
    });
    threads.emplace_back([&] {
        while (!stop) world.flushChunks([&](std::shared_ptr<Chunk>) { flushed.fetch_add(1); });
    });
    threads.emplace_back([&] {
        while (!stop) {
            for (int x = -48; x < 48; x += 5) world.getBlockAt(x, x / 2, -x);
        }
    });
    for (int t = 0; t < 4; ++t) threads[t].join();
    stop = true;
    for (size_t t = 4; t < threads.size(); ++t) threads[t].join();

    std::set<Chunk*> distinct;
    for (const auto& chunk : world.loads()) distinct.insert(chunk.get());
    EXPECT_EQ(world.loads().size(), size_t(span * span * span));
    EXPECT_EQ(distinct.size(), size_t(span * span * span));
    for (int t = 0; t < 4; ++t) {
        for (Chunk* chunk : seen[t]) ASSERT_TRUE(distinct.contains(chunk));
    }
    // Whatever the flusher missed is still marked.
    world.flushChunks([&](std::shared_ptr<Chunk>) { flushed.fetch_add(1); });
    EXPECT_GE(flushed.load(), 1);
}

}  // namespace

namespace {

// Cell reads remember the chunks they found; a chunk that goes idle must read
// as absent at once, and another world's chunks never answer for this one's.
TEST(ChunkTreeLookups, RememberedChunksFollowIdlenessAndTheirOwnTree) {
    ManualWorld world;
    auto chunk = world.makeLoaded(16, 0, 0);
    chunk->at(1, 1, 1) = 1;
    EXPECT_EQ(world.getBlockAt(17, 1, 1)->name, "test:stone");
    EXPECT_EQ(world.getBlockAt(17, 1, 1)->name, "test:stone");
    world.cacheChunks();
    EXPECT_EQ(world.getBlockAt(17, 1, 1)->name, "main:air");
    world.getChunk(16, 0, 0, true, false);
    EXPECT_EQ(world.getBlockAt(17, 1, 1)->name, "test:stone");

    ManualWorld other;
    other.makeLoaded(16, 0, 0)->at(1, 1, 1) = 2;
    EXPECT_EQ(other.getBlockAt(17, 1, 1)->name, "test:dirt");
    EXPECT_EQ(world.getBlockAt(17, 1, 1)->name, "test:stone");

    // Another thread sees the idleness too once it reads after the cache pass.
    std::string seen;
    std::thread reader([&] { seen = world.getBlockAt(17, 1, 1)->name; });
    reader.join();
    EXPECT_EQ(seen, "test:stone");
    world.cacheChunks();
    std::thread later([&] { seen = world.getBlockAt(17, 1, 1)->name; });
    later.join();
    EXPECT_EQ(seen, "main:air");
}

}  // namespace
