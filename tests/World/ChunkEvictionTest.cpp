// Idle chunks beyond the world's limit are freed once everything of them is
// saved, least recently used first, and come back from their files when
// asked for again.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "Core/Format.h"
#include "Core/Settings.h"
#include "World/ChunkTree.h"
#include "World/Player.h"
#include "World/SinglePlayerWorld.h"
#include "LocalWorldFixture.h"
#include "SinglePlayerWalk.h"

namespace {

// Chunks high above the terrain: generated as air, nothing flows in them.
constexpr int high = 1024;

class ChunkEviction : public test::LocalWorldFixture {
protected:
    bool present(int x, int y, int z) { return world->getChunk(x, y, z, false, true) != nullptr; }
    // Loads a chunk and waits until its loading job has let go of it.
    void load(int x, int y, int z) {
        std::weak_ptr<Chunk> chunk = test::loadChunk(*world, x, y, z);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (chunk.use_count() > 1 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(chunk.use_count(), 1);
    }
};

TEST_F(ChunkEviction, TheLeastRecentlyUsedIdleChunksGoFirst) {
    world->idleChunkLimit = 2;
    const int a = 0, b = 16, c = 32, d = 48;
    for (int x : {a, b, c}) {
        load(x, high, 0);
        world->update();  // idle from this cache pass on
    }
    EXPECT_FALSE(present(a, high, 0));
    EXPECT_TRUE(present(b, high, 0));
    EXPECT_TRUE(present(c, high, 0));
    EXPECT_EQ(world->chunkTree->idleCount(), 2u);

    // Used again, b goes to the end of the line: c is now the oldest.
    world->getChunk(b, high, 0, true, false);
    world->update();
    load(d, high, 0);
    world->update();
    EXPECT_FALSE(present(c, high, 0));
    EXPECT_TRUE(present(b, high, 0));
    EXPECT_TRUE(present(d, high, 0));
    EXPECT_EQ(world->chunkTree->chunkCount(), 2u);

    // A freed chunk is made again on demand.
    load(a, high, 0);
    EXPECT_TRUE(present(a, high, 0));
}

TEST_F(ChunkEviction, AnEditedChunkStaysUntilItsSaveIsDurableAlsoAfterAFailedOneAndComesBackWithTheEdit) {
    world->idleChunkLimit = 0;
    world->saving = true;  // a save runs: no other starts meanwhile
    load(0, high, 0);
    ASSERT_TRUE(world->setBlockAt(3, high + 4, 5, "test:dirt", 0, false));
    for (int tick = 0; tick < 3; ++tick) world->update();
    EXPECT_TRUE(present(0, high, 0)) << "freed with its edit only staged";

    auto batch = world->planner.unpack();
    for (int tick = 0; tick < 3; ++tick) world->update();
    EXPECT_TRUE(present(0, high, 0)) << "freed while its save runs";
    world->planner.saveFailed(batch);
    for (int tick = 0; tick < 3; ++tick) world->update();
    EXPECT_TRUE(present(0, high, 0)) << "freed after its save failed";

    auto retry = world->planner.unpack();
    ASSERT_TRUE(world->dataManager.update(*retry).ok);
    world->update();
    EXPECT_TRUE(present(0, high, 0)) << "freed before its save was reported durable";
    world->planner.saveFinished(retry);
    world->update();
    EXPECT_FALSE(present(0, high, 0));
    world->saving = false;

    load(0, high, 0);
    EXPECT_EQ(world->getBlockAt(3, high + 4, 5)->name, "test:dirt");
}

TEST_F(ChunkEviction, HeldChunksStay) {
    world->idleChunkLimit = 0;
    load(0, high, 0);
    load(16, high, 0);
    for (int tick = 0; tick < 3; ++tick) {
        world->chunkTree->keep(*world, this, {0, high, 0, 16, high + 16, 16});
        world->update();
    }
    EXPECT_TRUE(present(0, high, 0));
    EXPECT_FALSE(present(16, high, 0));
    EXPECT_EQ(world->chunkTree->chunkCount(), 1u);
}

// Chunks going idle faster than a tick's usual share of evictions (players
// leaving boxes of thousands): the line is back at its limit after the tick.
TEST_F(ChunkEviction, TheLineIsBackAtItsLimitAfterEveryTickHoweverManyWentIdle) {
    world->idleChunkLimit = 10;
    const int count = int(World::evictionsPerTick) + 100;
    std::vector<std::weak_ptr<Chunk>> chunks;
    for (int i = 0; i < count; ++i) chunks.push_back(world->getChunk(16 * (i % 32), high, 16 * (i / 32), true, false));
    // Every load ended and let go of its chunk.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto settled = [&] {
        for (const auto& chunk : chunks) {
            if (chunk.use_count() > 1) return false;
        }
        return true;
    };
    while (!settled() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(settled());
    world->update();  // all idle at once
    EXPECT_EQ(world->chunkTree->idleCount(), 10u);
    EXPECT_EQ(world->chunkTree->chunkCount(), 10u);
}

// Worker tasks read cells through the tree while the world's thread frees
// and remakes the chunks they read: a freed chunk's memory must outlive every
// task that may have found it (the sanitizer builds catch a read after free).
using ChunkEvictionThreads = ChunkEviction;

TEST_F(ChunkEvictionThreads, TasksReadingCellsNeverMeetAFreedChunk) {
    world->idleChunkLimit = 0;
    constexpr int chunks = 8;
    std::atomic<uint64_t> cellsRead{0};
    std::atomic<int> started{0};
    // As a meshing job reads a neighbour: found once, read for a while.
    auto readCells = [this, &cellsRead, &started] {
        started.fetch_add(1);
        for (int i = 0; i < chunks; ++i) {
            const Chunk* chunk = world->chunkTree->find(16 * i, high, 0);
            if (chunk == nullptr) continue;
            int64_t sum = 0;
            for (int pass = 0; pass < 20; ++pass) {
                for (int cell = 0; cell < Chunk::numCells; ++cell) sum += chunk->ids[cell];
            }
            cellsRead.fetch_add(sum >= 0 ? 1 : 0, std::memory_order_relaxed);
        }
    };
    const int loadsBefore = world->getNumLoadedChunks();
    for (int round = 0; round < 60; ++round) {
        for (int i = 0; i < chunks; ++i) world->getChunk(16 * i, high, 0, true, false);
        for (int i = 0; i < chunks; ++i) ASSERT_TRUE(test::tickUntilLoaded(*world, 16 * i, high, 0));
        // Readers run on while the chunks go.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (world->chunkTree->chunkCount() != 0 && std::chrono::steady_clock::now() < deadline) {
            const int before = started.load();
            for (int task = 0; task < 2; ++task) world->runAsync(readCells, 0.0f, PriorityClass::Primary);
            // Taken out and released while they read.
            for (int wait = 0; wait < 1000 && started.load() < before + 2; ++wait) std::this_thread::yield();
            world->update();
            world->update();
        }
    }
    test::waitIdle(*world);
    world->update();
    EXPECT_GT(cellsRead.load(), 0u);
    // Chunks were freed and made again many times over.
    EXPECT_GT(world->getNumLoadedChunks() - loadsBefore, 10 * chunks);
}

// A single player who edits a block and starts a machine, then walks away
// far enough for their chunks to be freed.
class WalkAway : public test::SinglePlayerWalk {
protected:
    static constexpr size_t limit = 20;
    // The chunks a player at view distance 2 holds: at most 5 along each
    // axis.
    static constexpr size_t held = 5 * 5 * 5;

    void open() { SinglePlayerWalk::open(limit); }
    bool present(const glm::ivec3& cell) {
        return world->getChunk(cell.x & ~15, cell.y & ~15, cell.z & ~15, false, true) != nullptr;
    }
    // Walks 16 chunks along x in steps of 3, the chunks in memory staying
    // within those held and the limit, until the chunks of `cells` are freed.
    void walkAwayFrom(const glm::ivec3& start, std::initializer_list<glm::ivec3> cells) {
        for (int step = 1; step <= 6; ++step) {
            goTo(start + glm::ivec3(48 * step, 0, 0));
            EXPECT_TRUE(tickUntil([&] { return world->chunkTree->chunkCount() <= held + limit; }))
                << world->chunkTree->chunkCount() << " chunks in memory after step " << step;
            EXPECT_LE(world->chunkTree->idleCount(), limit);
        }
        for (const glm::ivec3& cell : cells) {
            EXPECT_TRUE(tickUntil([&] { return !present(cell); })) << "the chunk of the edit was never freed";
        }
    }
};

TEST_F(WalkAway, TheWayBackFindsTheEditAndTheMachineRunningOnAlsoAfterACrash) {
    open();
    const glm::ivec3 start(8, 8, 40);
    goTo(start);
    const glm::ivec3 edit = start + glm::ivec3(16, 3, 0), machineCell = start + glm::ivec3(-16, -3, 0);
    ASSERT_TRUE(world->setBlockAt(edit.x, edit.y, edit.z, "test:dirt", 0, false));
    ASSERT_TRUE(world->setBlockAt(machineCell.x, machineCell.y, machineCell.z, "main:testMachine", 0, false));
    std::shared_ptr<Machine> machine = world->getMachine(machineCell.x, machineCell.y, machineCell.z);
    ASSERT_TRUE(machine);
    for (int tick = 0; tick < 10; ++tick) world->update();
    auto& first = dynamic_cast<test::TestMachine&>(*machine);
    ASSERT_GT(first.updates, 0);

    walkAwayFrom(start, {edit, machineCell});
    EXPECT_FALSE(machine->isInWorld()) << "the freed chunk's machine still counts as in the world";
    const int ranFor = first.updates;
    machine.reset();

    goTo(start);
    EXPECT_EQ(world->getBlockAt(edit.x, edit.y, edit.z)->name, "test:dirt");
    machine = world->getMachine(machineCell.x, machineCell.y, machineCell.z);
    ASSERT_TRUE(machine);
    auto& again = dynamic_cast<test::TestMachine&>(*machine);
    EXPECT_EQ(again.savedState, serialize(ranFor)) << "the machine did not come back with its state";
    ASSERT_TRUE(tickUntil([&] { return again.updates > 0; })) << "the machine does not run again";
    machine.reset();

    // Freed again, then the program dies: the files on disk have both.
    walkAwayFrom(start, {edit, machineCell});
    crash();
    open();
    goTo(start);
    EXPECT_EQ(world->getBlockAt(edit.x, edit.y, edit.z)->name, "test:dirt");
    machine = world->getMachine(machineCell.x, machineCell.y, machineCell.z);
    ASSERT_TRUE(machine);
    EXPECT_GE(dynamic_cast<test::TestMachine&>(*machine).savedState.size(), 4u);
}

}  // namespace
