/*
 * Tests how a chunk packs its cells to bytes and restores them, how completing a load fills its
 * six boundary planes and dirties neighbour meshes, how load callbacks are queued, run once or
 * told of a stall, when meshes may be purged, and what copying carries over. Grid bytes hold 4096
 * little-endian 32-bit ids in cell order, then 4096 one-byte metas; a payload puts the three
 * origin coordinates in front. Chunks are built either directly with an empty tree pointer or
 * through ManualWorld, whose tree tracks loads in flight and idleness.
 */
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "ManualWorld.h"
#include "Presentation/FrameCounter.h"
#include "World/ChunkRenderer.h"
#include "World/ChunkTree.h"
#include "WorldFixtures.h"

namespace {

using test::ManualWorld;

// Gives every cell a distinct id and meta, negative ids included.
void fillPattern(Chunk& chunk) {
    // Ids step by 7919, so neighbouring cells differ and cell 0 is -100000; metas wrap modulo 256
    // through the uint8_t cast.
    for (int i = 0; i < Chunk::numCells; ++i) {
        chunk.ids[i] = i * 7919 - 100000;
        chunk.metas[i] = uint8_t(i * 31 + 5);
    }
}

// Assembles four bytes starting at at, lowest first, into a signed 32-bit value.
int32_t readLe32(const Bytes& bytes, size_t at) {
    return int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                   uint32_t(bytes[at + 3]) << 24);
}

TEST(ChunkGridBytes, AreTheIdsInCellOrderThenTheMetas) {
    auto chunk = std::make_shared<Chunk>(std::weak_ptr<ChunkTree>(), 16, -32, 0);
    fillPattern(*chunk);
    // The 30000 prefilled bytes check that toGridBytes resizes the vector to 20480 rather than
    // appending or keeping the tail.
    Bytes bytes(30000, 0xAB);  // whatever the vector held before is replaced
    chunk->toGridBytes(bytes);
    ASSERT_EQ(bytes.size(), 20480u);
    EXPECT_EQ(readLe32(bytes, 0), chunk->at(0, 0, 0));
    // Cell index is x + 16·y + 256·z, so cell (1, 2, 3) is index 801 and its id starts at byte
    // 3204.
    EXPECT_EQ(readLe32(bytes, 4 * (1 + 16 * 2 + 256 * 3)), chunk->at(1, 2, 3));
    EXPECT_EQ(readLe32(bytes, 4 * 4095), chunk->at(15, 15, 15));
    // Metas start after the 4096 four-byte ids, at byte 16384, one byte per cell in the same
    // order.
    EXPECT_EQ(bytes[16384 + 1 + 16 * 2 + 256 * 3], chunk->meta(1, 2, 3));
    // The first id is -100000: its little-endian bytes.
    EXPECT_EQ(bytes[0], 0x60);
    EXPECT_EQ(bytes[3], 0xFF);

    auto copy = std::make_shared<Chunk>(std::weak_ptr<ChunkTree>(), 0, 0, 0);
    // Only ids and metas come from the bytes; the copy keeps its own origin at zero.
    copy->assignGridBytes(bytes);
    for (int i = 0; i < Chunk::numCells; ++i) {
        ASSERT_EQ(copy->ids[i], chunk->ids[i]) << i;
        ASSERT_EQ(copy->metas[i], chunk->metas[i]) << i;
    }
    // The planes follow only when loading completes.
    EXPECT_EQ(copy->onSurface(0, 0, 0).load(), 0);
}

TEST(ChunkGridBytes, OfAnyOtherLengthLeaveTheChunkUnchanged) {
    auto source = std::make_shared<Chunk>(std::weak_ptr<ChunkTree>(), 0, 0, 0);
    fillPattern(*source);
    Bytes bytes;
    source->toGridBytes(bytes);
    // One byte short, one byte over and empty are all refused without a partial write.
    for (size_t size : {size_t(0), size_t(20479), size_t(20481)}) {
        Bytes resized = bytes;
        resized.resize(size, 1);
        auto chunk = std::make_shared<Chunk>(std::weak_ptr<ChunkTree>(), 0, 0, 0);
        // A marker cell shows that nothing was overwritten, while the zero checks show nothing was
        // read in.
        chunk->at(3, 4, 5) = 9;
        chunk->assignGridBytes(resized);
        EXPECT_EQ(chunk->at(3, 4, 5), 9) << size;
        EXPECT_EQ(chunk->at(0, 0, 0), 0) << size;
        EXPECT_EQ(chunk->meta(0, 0, 0), 0) << size;
    }
}

TEST(ChunkPayload, IsExactly20492BytesAndRoundTrips) {
    auto chunk = std::make_shared<Chunk>(std::weak_ptr<ChunkTree>(), -16, 32, -4096);
    fillPattern(*chunk);
    Protocol::ChunkDataPayload payload = chunk->toPayload();
    Bytes bytes = serialize(payload);
    // 12 header bytes for the origin plus the 20480 grid bytes.
    ASSERT_EQ(bytes.size(), 20492u);
    EXPECT_EQ(readLe32(bytes, 0), -16);
    EXPECT_EQ(readLe32(bytes, 4), 32);
    EXPECT_EQ(readLe32(bytes, 8), -4096);
    EXPECT_EQ(readLe32(bytes, 12 + 4 * Chunk::cellIndex(2, 3, 4)), chunk->at(2, 3, 4));
    // Metas sit at 12 + 16384 = 16396 once the header shifts the grid.
    EXPECT_EQ(bytes[16396 + Chunk::cellIndex(2, 3, 4)], chunk->meta(2, 3, 4));

    auto decoded = std::make_unique<Protocol::ChunkDataPayload>();
    // deserialize returns the number of bytes consumed, or 0 when the input is refused.
    EXPECT_EQ(deserialize(bytes.data(), bytes.size(), *decoded), 20492u);
    EXPECT_EQ(decoded->z, -4096);
    // A payload is applied to a chunk found by its origin; the chunk keeps its own.
    auto target = std::make_shared<Chunk>(std::weak_ptr<ChunkTree>(), 48, 48, 48);
    target->fromPayload(*decoded);
    EXPECT_EQ(target->origin, glm::ivec3(48, 48, 48));
    for (int i = 0; i < Chunk::numCells; ++i) {
        ASSERT_EQ(target->ids[i], chunk->ids[i]);
        ASSERT_EQ(target->metas[i], chunk->metas[i]);
    }
    // A payload cut short by one byte is refused.
    EXPECT_EQ(deserialize(bytes.data(), bytes.size() - 1, *decoded), 0u);
}

TEST(ChunkLoading, FillsThePlanesAndMarksTheNeighboursThatAreInUse) {
    ManualWorld world;
    auto below = world.makeLoaded(0, 0, -16);
    auto west = world.makeLoaded(-16, 0, 0);
    auto chunk = world.getChunk(0, 0, 0, true, false);
    fillPattern(*chunk);
    // The west neighbour goes idle: it is not re-meshed.
    world.chunkTree->retain(world, {0, 0, -16, 16, 16, 16});
    world.cacheChunks();
    // Clearing the flags isolates the dirtying done by markLoadingComplete.
    below->meshDirty = false;
    west->meshDirty = false;
    chunk->meshDirty = false;

    // Completion fills the planes and dirties the chunk and its in-use neighbours; the idle west
    // chunk is left alone.
    chunk->markLoadingComplete(world);
    EXPECT_FALSE(chunk->isLoading());
    EXPECT_TRUE(chunk->meshDirty);
    EXPECT_TRUE(below->meshDirty);
    EXPECT_FALSE(west->meshDirty);
    for (int a = 0; a < 16; ++a) {
        for (int b = 0; b < 16; ++b) {
            // Faces 0 and 1 are the x = 0 and x = 15 planes, 2 and 3 the y planes, 4 and 5 the z
            // planes; a and b index the two remaining axes in order.
            ASSERT_EQ(chunk->onSurface(0, a, b).load(), chunk->at(0, a, b));
            ASSERT_EQ(chunk->onSurface(1, a, b).load(), chunk->at(15, a, b));
            ASSERT_EQ(chunk->onSurface(2, a, b).load(), chunk->at(a, 0, b));
            ASSERT_EQ(chunk->onSurface(3, a, b).load(), chunk->at(a, 15, b));
            ASSERT_EQ(chunk->onSurface(4, a, b).load(), chunk->at(a, b, 0));
            ASSERT_EQ(chunk->onSurface(5, a, b).load(), chunk->at(a, b, 15));
        }
    }
    // Absent neighbours are not made.
    EXPECT_EQ(world.getChunk(16, 0, 0, false, true), nullptr);
}

TEST(ChunkLoading, KeptCallbacksRunOnceInOrderAfterTheFlagsAreSet) {
    ManualWorld world;
    auto chunk = world.getChunk(0, 0, 0, true, false);
    std::vector<std::string> order;
    chunk->whenLoaded([&](Chunk& c) {
        EXPECT_FALSE(c.isLoading());
        // Set at (1, 1, 15) before completion, so face 5 at (1, 1) already reads 4 inside the
        // callback.
        EXPECT_EQ(c.onSurface(5, 1, 1).load(), 4);
        order.push_back("first");
    });
    chunk->whenLoaded([&](Chunk&) { order.push_back("second"); });
    EXPECT_TRUE(order.empty());
    chunk->at(1, 1, 15) = 4;
    chunk->markLoadingComplete(world);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    // The queued callbacks were consumed by the first completion.
    chunk->markLoadingComplete(world);  // a second completion runs nothing again
    EXPECT_EQ(order.size(), 2u);
    // Once loaded, whenLoaded runs the callback before returning.
    chunk->whenLoaded([&](Chunk&) { order.push_back("now"); });
    EXPECT_EQ(order.back(), "now");
}

// The tick thread hands callbacks over while a loading worker completes the
// chunk: each one must run exactly once.
TEST(ChunkLoading, NoCallbackIsLostOrRunTwiceWhenLoadingEndsMeanwhile) {
    ManualWorld world;
    for (int round = 0; round < 200; ++round) {
        // Each round uses a new origin, so every chunk starts loading with an empty callback
        // queue.
        auto chunk = world.getChunk(16 * round, 0, 0, true, false);
        constexpr int handed = 50;
        std::atomic<int> runs[handed] = {};
        // The loader races the registrations below; some callbacks are queued before completion
        // and others run directly.
        std::thread loader([&] { chunk->markLoadingComplete(world); });
        for (int i = 0; i < handed; ++i) chunk->whenLoaded([&runs, i](Chunk&) { runs[i].fetch_add(1); });
        loader.join();
        for (int i = 0; i < handed; ++i) ASSERT_EQ(runs[i].load(), 1) << "round " << round << " callback " << i;
    }
}

// A load that stalls (files that cannot be read) gives its slot among the
// loads in flight back and tells the callbacks that asked to be told; the
// others wait for the load that succeeds. A retry takes a slot again.
TEST(ChunkLoading, AStalledLoadHoldsNoSlotAndTellsTheCallbacksThatAsked) {
    ManualWorld world;
    auto chunk = world.getChunk(0, 0, 0, true, false);
    // Creating the chunk through the world takes one load slot.
    ASSERT_EQ(world.chunkTree->loadsInFlight(), 1u);
    std::vector<std::string> order;
    chunk->whenLoaded([&](Chunk&) { order.push_back("waits"); });
    chunk->whenLoaded([&](Chunk&) { order.push_back("loaded"); }, [&](Chunk&) { order.push_back("stalled"); });
    // Only the callback with a stall handler hears of it, and it is dropped from the queue, so its
    // loaded half never runs.
    chunk->stallLoading();
    EXPECT_TRUE(chunk->isLoading());
    EXPECT_EQ(world.chunkTree->loadsInFlight(), 0u);
    EXPECT_EQ(order, std::vector<std::string>{"stalled"});
    // The plain callback still queued keeps the chunk from being let go.
    EXPECT_FALSE(chunk->mayGoWhileLoading()) << "a callback still waits";
    // Asked for while stalled: told at once.
    chunk->whenLoaded([&](Chunk&) { order.push_back("loaded"); }, [&](Chunk&) { order.push_back("stalled now"); });
    EXPECT_EQ(order.back(), "stalled now");

    chunk->retryLoading();
    // A second retry while already retried takes no extra slot.
    chunk->retryLoading();  // counted once
    EXPECT_EQ(world.chunkTree->loadsInFlight(), 1u);
    EXPECT_FALSE(chunk->isStalled());
    chunk->whenLoaded([&](Chunk&) { order.push_back("loaded after the retry"); }, [&](Chunk&) {});
    chunk->markLoadingComplete(world);
    EXPECT_EQ(world.chunkTree->loadsInFlight(), 0u);
    // The callback told of the stall earlier is absent: completion runs only what was still
    // queued.
    EXPECT_EQ(order, (std::vector<std::string>{"stalled", "stalled now", "waits", "loaded after the retry"}));
}

TEST(ChunkMeshes, ArePurgedOnlyThroughAnIdleRenderer) {
    auto chunk = std::make_shared<Chunk>(std::weak_ptr<ChunkTree>(), 0, 0, 0);
    chunk->meshDirty = false;
    // With no renderer, purging reports success and leaves meshDirty as it was.
    EXPECT_TRUE(chunk->purgeMeshes());  // never rendered: nothing to free
    EXPECT_FALSE(chunk->meshDirty);

    ManualWorld world;
    chunk->renderer = std::make_shared<ChunkRenderer>(world, chunk->origin);
    chunk->renderer->vertices.resize(4);
    // Marked used at frame 10: at frame 14 the gap is 4 and the mesh stays, at frame 15 the gap is
    // 5 and it is freed.
    chunk->renderer->markUsed(10);
    frameCounter = 14;  // drawn 4 frames ago
    EXPECT_FALSE(chunk->purgeMeshes());
    EXPECT_FALSE(chunk->meshDirty);
    frameCounter = 15;
    EXPECT_TRUE(chunk->purgeMeshes());
    EXPECT_TRUE(chunk->meshDirty);  // meshed again when next drawn
}

TEST(ChunkCopy, SharesMachinesButNotPlanesOrRenderer) {
    auto chunk = std::make_shared<Chunk>(std::weak_ptr<ChunkTree>(), 16, 0, 0);
    fillPattern(*chunk);
    chunk->onSurface(2, 3, 3) = 5;
    ManualWorld world;
    chunk->renderer = std::make_shared<ChunkRenderer>(world, chunk->origin);
    chunk->loading = true;
    chunk->meshDirty = false;
    // Copy construction takes the origin, cells and loading flag but resets the derived state:
    // planes zeroed, no renderer, mesh dirty.
    Chunk copy(*chunk);
    EXPECT_EQ(copy.origin, chunk->origin);
    EXPECT_EQ(copy.at(7, 8, 9), chunk->at(7, 8, 9));
    EXPECT_TRUE(copy.isLoading());
    EXPECT_TRUE(copy.meshDirty);
    EXPECT_EQ(copy.onSurface(2, 3, 3).load(), 0);
    EXPECT_EQ(copy.renderer, nullptr);

    Chunk assigned(std::weak_ptr<ChunkTree>(), 32, 0, 0);
    // Assignment copies the cells but keeps the target's origin and its own loading flag, which is
    // false here.
    assigned = *chunk;
    EXPECT_EQ(assigned.origin, glm::ivec3(32, 0, 0));
    EXPECT_EQ(assigned.meta(1, 2, 3), chunk->meta(1, 2, 3));
    EXPECT_FALSE(assigned.isLoading());
}

}  // namespace
