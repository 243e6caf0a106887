/*
 * Tests how a local world applies single-cell edits, breaks and use messages. setBlockAt and
 * setBlockMeta change a loaded chunk's cells, face planes and mesh marks, append "x y z id meta"
 * to gridUpdates, tell the recording blocks (whose strings land in events()), cancel the cell's
 * signals and leave the grid to be staged by the next update. Machines are made lazily by
 * getMachine, ticked by each update's machine pass and marked removed when their block is
 * replaced. Every test starts from LocalWorldFixture, whose discardStaged clears the planner so
 * that staged() sees only what came after it.
 */
#include <atomic>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "Block/BlockRegistry.h"
#include "Core/Format.h"
#include "LocalWorldFixture.h"
#include "World/ChunkTree.h"
#include "World/ItemEntity.h"
#include "World/Player.h"

namespace {

using test::events;
using LocalWorldEdit = test::LocalWorldFixture;

// World (16, 21, 31) in the chunk at (16, 16, 16) is local (0, 5, 15): x lies on the low border
// and z on the high one, so only the -x and +z neighbours must be marked for meshing.
TEST_F(LocalWorldEdit, BorderCellsUpdateTheirPlanesAndTheNeighboursAcross) {
    auto chunk = filledChunk(16, 16, 16, "main:air");
    std::map<std::string, std::shared_ptr<Chunk>> neighbours;
    // The six face neighbours, keyed by their offset as text, e.g. "-16 0 0", so each expectation
    // can name the chunk it checks.
    for (auto [dx, dy, dz] : {std::tuple{-16, 0, 0}, {16, 0, 0}, {0, -16, 0}, {0, 16, 0}, {0, 0, -16}, {0, 0, 16}}) {
        neighbours[formatString("$+ $+ $+", dx, dy, dz)] = filledChunk(16 + dx, 16 + dy, 16 + dz, "main:air");
    }
    // Mesh marks and staged files are cleared here, so that every mark and staged grid checked
    // below comes from the edit alone.
    chunk->meshDirty = false;
    for (auto& [name, neighbour] : neighbours) neighbour->meshDirty = false;
    discardStaged();

    // Local (0, 5, 15).
    EXPECT_TRUE(world->setBlockAt(16, 21, 31, id("test:stone"), 6, false));
    EXPECT_EQ(chunk->at(0, 5, 15), id("test:stone"));
    EXPECT_EQ(chunk->meta(0, 5, 15), 6);
    // The cell's own plane entry and the entry at (5, 0, 5) take the new id, while (1, 5, 15)
    // stays 0.
    EXPECT_EQ(chunk->onSurface(0, 5, 15).load(), id("test:stone"));
    EXPECT_EQ(chunk->onSurface(5, 0, 5).load(), id("test:stone"));
    EXPECT_EQ(chunk->onSurface(1, 5, 15).load(), 0);
    EXPECT_TRUE(chunk->meshDirty);
    for (auto& [name, neighbour] : neighbours) {
        EXPECT_EQ(neighbour->meshDirty.load(), name == "-16 0 0" || name == "0 0 16") << name;
    }
    // With notify false no events are recorded, yet the edit is still reported once, as "x y z id
    // meta".
    EXPECT_EQ(world->gridUpdates, (std::vector<std::string>{formatString("16 21 31 $+ 6", id("test:stone"))}));

    // A meta change marks the neighbours but leaves the planes.
    for (auto& [name, neighbour] : neighbours) neighbour->meshDirty = false;
    // Returns true because the meta goes from 6 to 7; the id and so the planes stay as they are.
    EXPECT_TRUE(world->setBlockMeta(16, 21, 31, 7, false));
    EXPECT_EQ(chunk->onSurface(0, 5, 15).load(), id("test:stone"));
    EXPECT_TRUE(neighbours["-16 0 0"]->meshDirty);
    EXPECT_TRUE(neighbours["0 0 16"]->meshDirty);
    EXPECT_FALSE(neighbours["16 0 0"]->meshDirty);
    EXPECT_EQ(world->gridUpdates.back(), formatString("16 21 31 $+ 7", id("test:stone")));
    // The edited grid is staged by the tick, not by the edit itself.
    world->update();
    EXPECT_TRUE(staged("chunks/x16/y16/z16/grid.dat"));
}

TEST_F(LocalWorldEdit, EditsOfAbsentOrLoadingChunksAreDropped) {
    // The chunk at the origin was never loaded: both edits return false and neither brings the
    // chunk into being.
    EXPECT_FALSE(world->setBlockAt(5, 5, 5, id("test:stone"), 0, true));
    EXPECT_FALSE(world->setBlockMeta(5, 5, 5, 1, true));
    EXPECT_EQ(world->getChunk(0, 0, 0, false, true), nullptr);
    // The chunk is requested and its load allowed to finish, and only then marked as loading by
    // hand, so the refusal below comes from the flag alone.
    auto loading = world->getChunk(32, 0, 0, true, false);
    test::waitIdle(*world);
    loading->loading = true;  // as if its load were still under way
    EXPECT_FALSE(world->setBlockAt(33, 0, 0, id("test:stone"), 0, true));
    loading->loading = false;
    // Dropped edits leave no report and no notification.
    EXPECT_TRUE(world->gridUpdates.empty());
    EXPECT_TRUE(events().empty());
    test::waitIdle(*world);
}

TEST_F(LocalWorldEdit, NotificationTellsThePlacedBlockThenTheSixNeighbours) {
    filledChunk(0, 0, 0, "test:dirt");
    EXPECT_TRUE(world->setBlockAt(5, 5, 5, "test:stone", 0, true));
    // With notify true the placed block hears first, then the neighbours at +x, -x, +y, -y, +z, -z
    // with sides 0 to 5 in that order.
    EXPECT_EQ(events(), (std::vector<std::string>{
                            "placed test:stone 5 5 5",
                            "neighbor 6 5 5 side 0", "neighbor 4 5 5 side 1", "neighbor 5 6 5 side 2",
                            "neighbor 5 4 5 side 3", "neighbor 5 5 6 side 4", "neighbor 5 5 4 side 5"}));
    events().clear();
    EXPECT_TRUE(world->setBlockMeta(5, 5, 5, 3, true));
    EXPECT_EQ(events().size(), 6u);  // neighbours only; the cell's block is not placed again
    events().clear();
    EXPECT_FALSE(world->setBlockMeta(5, 5, 5, 3, true));  // unchanged: nothing at all
    EXPECT_TRUE(events().empty());
    size_t reports = world->gridUpdates.size();
    // A real change with notify false: silent, but still one more grid report.
    EXPECT_TRUE(world->setBlockAt(5, 5, 5, "test:dirt", 0, false));
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(world->gridUpdates.size(), reports + 1);
    // Names not in the table give an id every reader sees as air.
    EXPECT_TRUE(world->setBlockAt(5, 5, 5, "main:nothing", 0, false));
    EXPECT_EQ(world->getBlockAt(5, 5, 5), blockRegistry.getAirBlock());
}

TEST_F(LocalWorldEdit, AnEditEndsTheCellsSignals) {
    filledChunk(0, 0, 0, "test:stone");
    // Two signals at neighbouring cells; only the one at the edited cell (1, 1, 1) is cancelled,
    // and the other is delivered by the update one tick later.
    world->sendSignal(1, 1, 1, 5, 1);
    world->sendSignal(2, 1, 1, 6, 1);
    world->setBlockAt(1, 1, 1, "test:dirt", 0, false);
    world->update();
    EXPECT_EQ(events(), (std::vector<std::string>{"signal 2 1 1 = 6"}));
}

TEST_F(LocalWorldEdit, EditsOfIdleChunksAreStillSaved) {
    auto chunk = filledChunk(0, 0, 0, "main:air");
    // With nothing retaining it, the chunk is idle after these two ticks, as the assertion below
    // confirms.
    world->update();
    world->update();
    discardStaged();
    ASSERT_EQ(world->getChunk(0, 0, 0, false, false), nullptr);  // idle
    EXPECT_TRUE(world->setBlockAt(3, 3, 3, "test:stone", 0, false));
    EXPECT_TRUE(world->setBlockMeta(3, 3, 3, 2, false));
    world->update();
    Bytes grid;
    // The staged grid is decoded into a fresh chunk to prove that both the id and the meta of an
    // idle chunk's edits reached it.
    ASSERT_TRUE(world->planner.read("chunks/x0/y0/z0/grid.dat", world->dataManager, grid));
    auto copy = std::make_shared<Chunk>(std::weak_ptr<ChunkTree>(), 0, 0, 0);
    copy->assignGridBytes(grid);
    EXPECT_EQ(copy->at(3, 3, 3), id("test:stone"));
    EXPECT_EQ(copy->meta(3, 3, 3), 2);
}

// The chunk goes idle after the first tick (nothing retains it): replacing the
// machine block must end the machine all the same.
TEST_F(LocalWorldEdit, MachinesAreMadeOnceAndEndedWithTheirBlock) {
    auto chunk = filledChunk(0, 0, 0, "test:stone");
    EXPECT_EQ(world->getMachine(1, 2, 3), nullptr);
    // The cell is written directly, bypassing setBlockAt, and the machine file is written first,
    // so that getMachine restores the saved state 41 into the new machine.
    chunk->at(1, 2, 3) = id("main:testMachine");
    world->planner.write(LocalWorld::machineFileName(0, 0, 0, 1, 2, 3), serialize(int32_t(41)));
    auto machine = std::dynamic_pointer_cast<test::TestMachine>(world->getMachine(1, 2, 3));
    ASSERT_NE(machine, nullptr);
    // A second lookup returns the same object: a machine is made only once per block.
    EXPECT_EQ(world->getMachine(1, 2, 3), machine);
    EXPECT_EQ(machine->savedState, serialize(int32_t(41)));
    world->update();
    EXPECT_EQ(machine->updates, 1);
    // A chunk with machines is flushed after every tick: the machine's state
    // changed, so its file is staged.
    EXPECT_TRUE(staged("chunks/x0/y0/z0/machine_x1_y2_z3.dat"));

    // Replacing the block marks the machine removed at once and stages an empty file, which stands
    // for deleting it.
    world->setBlockAt(1, 2, 3, "test:stone", 0, false);
    EXPECT_TRUE(machine->removed);
    Bytes file;
    EXPECT_TRUE(world->planner.read(LocalWorld::machineFileName(0, 0, 0, 1, 2, 3), world->dataManager, file));
    EXPECT_TRUE(file.empty());  // staged for deletion
    // Placed again before the machine pass drops the old one: a new machine.
    world->getChunk(0, 0, 0, true, false);  // in use again
    chunk->at(1, 2, 3) = id("main:testMachine");
    // The old machine is still listed but removed, so a lookup makes a new one instead of
    // returning it.
    auto again = world->getMachine(1, 2, 3);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, machine);
    EXPECT_FALSE(again->removed);
    world->setBlockAt(1, 2, 3, "test:stone", 0, false);
    EXPECT_TRUE(again->removed);
    // Both are dropped at the next machine pass, neither updated.
    world->update();
    // Still 1: removed machines are dropped from the list without being updated.
    EXPECT_EQ(machine->updates, 1);
    EXPECT_TRUE(chunk->machines.empty());
}

// The machine pass ticks the machines of every chunk in use, in tree order
// (x 0, 16, then the negative half), also a chunk whose machines all ended
// before a new one came, and again a chunk back in use after going idle.
TEST_F(LocalWorldEdit, TheMachinePassTicksEveryChunkInUseThatHasMachines) {
    std::vector<int> order;
    std::map<int, std::shared_ptr<Chunk>> chunks;
    std::map<int, std::shared_ptr<test::TestMachine>> machines;
    // Puts the machine id at local (1, 0, 0) of chunk x, so its world x is x + 1, and makes each
    // update of that machine append x to order.
    auto place = [&](int x) {
        chunks[x]->at(1, 0, 0) = id("main:testMachine");
        machines[x] = std::dynamic_pointer_cast<test::TestMachine>(world->getMachine(x + 1, 0, 0));
        machines[x]->onUpdate = [&order, x](test::TestMachine&) { order.push_back(x); };
    };
    for (int x : {-16, 0, 16}) {
        chunks[x] = filledChunk(x, 0, 0, "main:stone");
        place(x);
    }
    // Retains only the chunks in the given box, runs one update, and returns the chunks whose
    // machines ticked, in order.
    auto tick = [&](const BoundingBox<int>& kept) {
        order.clear();
        world->chunkTree->retain(*world, kept);
        world->update();
        return order;
    };
    const BoundingBox<int> all{-16, 0, 0, 32, 16, 16};
    EXPECT_EQ(tick(all), (std::vector<int>{0, 16, -16}));
    // Replacing chunk 0's only machine empties its list, so the next pass skips it; placing one
    // again brings it back into the pass.
    world->setBlockAt(1, 0, 0, "main:stone", 0, false);
    EXPECT_EQ(tick(all), (std::vector<int>{16, -16}));
    EXPECT_TRUE(chunks[0]->machines.empty());
    place(0);
    EXPECT_EQ(tick(all), (std::vector<int>{0, 16, -16}));
    // x 16 no longer kept: idle from the end of the first such tick on.
    const BoundingBox<int> some{-16, 0, 0, 16, 16, 16};
    // Chunk 16 left the box but is still in use during this tick, so it ticks once more and drops
    // out only on the tick after.
    EXPECT_EQ(tick(some), (std::vector<int>{0, 16, -16}));
    EXPECT_EQ(tick(some), (std::vector<int>{0, -16}));
    EXPECT_EQ(tick(all), (std::vector<int>{0, 16, -16}));
}

TEST_F(LocalWorldEdit, MachineTicksSkipLoadingChunksAndDropRemovedMachines) {
    // Every cell is a machine block; the machines at x 1, 2 and 3 are made here.
    auto chunk = filledChunk(0, 0, 0, "main:testMachine");
    auto first = std::dynamic_pointer_cast<test::TestMachine>(world->getMachine(1, 0, 0));
    auto second = std::dynamic_pointer_cast<test::TestMachine>(world->getMachine(2, 0, 0));
    auto third = std::dynamic_pointer_cast<test::TestMachine>(world->getMachine(3, 0, 0));
    first->onUpdate = [](test::TestMachine& m) { m.removed = true; };  // removed during its own update
    second->removed = true;                                             // removed before the tick
    discardStaged();
    // While the chunk is loading, updateMachines ticks nothing and flushChunks hands no chunk to
    // the callback.
    chunk->loading = true;
    chunk->updateMachines();
    EXPECT_EQ(first->updates + third->updates, 0);
    world->flushChunks([](std::shared_ptr<Chunk>) { ADD_FAILURE() << "a loading chunk was marked"; });
    chunk->loading = false;
    // After loading: first is updated and then dropped because it removed itself, second is
    // dropped without an update, and only third remains.
    chunk->updateMachines();
    EXPECT_EQ(first->updates, 1);
    EXPECT_EQ(second->updates, 0);
    EXPECT_EQ(third->updates, 1);
    ASSERT_EQ(chunk->machines.size(), 1u);
    EXPECT_EQ(chunk->machines.front(), third);
    int flushed = 0;
    // One chunk is handed over, since its machines ticked and changed state.
    world->flushChunks([&](std::shared_ptr<Chunk>) { ++flushed; });
    EXPECT_EQ(flushed, 1);
}

TEST_F(LocalWorldEdit, ChunksWithMachineBlocksCompleteOnTheTickThread) {
    auto source = std::make_shared<Chunk>(std::weak_ptr<ChunkTree>(), 0, 0, 0);
    source->at(9, 1, 1) = id("main:testMachine");
    source->at(2, 7, 1) = id("main:testMachine");
    // An id beyond the block table: the load must make no machine for it.
    source->at(2, 3, 0) = 1000000;  // outside the table: no machine
    Bytes grid;
    source->toGridBytes(grid);
    world->planner.write("chunks/x32/y0/z0/grid.dat", grid);
    auto chunk = world->getChunk(32, 0, 0, true, false);
    // The background read is over, but the chunk stays loading until the next tick finishes it on
    // the tick thread and makes its machines.
    test::waitIdle(*world);
    EXPECT_TRUE(chunk->isLoading());  // waits for the tick
    world->update();
    EXPECT_FALSE(chunk->isLoading());
    // World coordinates are the chunk origin 32 plus the local x: local 2 gives 34 and local 9
    // gives 41; both are made before either is updated.
    EXPECT_EQ(events(), (std::vector<std::string>{"machine made 34 7 1", "machine made 41 1 1",
                                                  "machine update 34 7 1", "machine update 41 1 1"}));
}

TEST_F(LocalWorldEdit, BreakingDropsTheHarvestAsItemEntities) {
    filledChunk(0, 0, 0, "main:testDropper");
    test::DroppingBlock::drops = {test::coal(3), test::iron(1)};
    // Id 1 is used up here, so the two drops receive ids 2 and 3.
    world->allocEntityId();
    world->breakBlock(4, 5, 6);
    EXPECT_EQ(world->getBlockAt(4, 5, 6), blockRegistry.getAirBlock());
    EXPECT_EQ(world->getBlockMeta(4, 5, 6), 0);
    EXPECT_EQ(world->created, (std::vector<uint64_t>{2, 3}));
    auto first = std::dynamic_pointer_cast<ItemEntity>(world->entities.at(2));
    auto second = std::dynamic_pointer_cast<ItemEntity>(world->entities.at(3));
    ASSERT_TRUE(first && second);
    // Drops appear at the centre of the broken cell.
    EXPECT_EQ(first->position, glm::dvec3(4.5, 5.5, 6.5));
    EXPECT_EQ(first->stack, test::coal(3));
    EXPECT_EQ(second->stack, test::iron(1));
    EXPECT_EQ(first->type, "main:itemEntity");

    // Nothing is dropped where nothing was broken.
    world->breakBlock(100, 100, 100);
    auto loading = world->getChunk(64, 0, 0, true, false);
    test::waitIdle(*world);
    loading->loading = true;  // as if its load were still under way
    world->breakBlock(65, 0, 0);
    loading->loading = false;
    EXPECT_EQ(world->entities.size(), 2u);
    test::waitIdle(*world);
}

TEST_F(LocalWorldEdit, TheDefaultHarvestIsTheBlockAsAnItem) {
    filledChunk(0, 0, 0, "test:stone");
    world->breakBlock(1, 1, 1);
    ASSERT_EQ(world->entities.size(), 1u);
    auto item = std::dynamic_pointer_cast<ItemEntity>(world->entities.begin()->second);
    // With no drops of its own, a block yields one item of itself, whose state names the block.
    EXPECT_EQ(item->stack, blockRegistry.getBlockByName("test:stone")->toItemStack(1));
    EXPECT_EQ(test::testItems().block.readState(item->stack).block->name, "test:stone");
}

Bytes useMessage(glm::vec3 eye, glm::vec3 direction) {
    // Message type 0 followed by the eye and the direction as six floats.
    return serialize(uint32_t(0), eye.x, eye.y, eye.z, direction.x, direction.y, direction.z);
}

TEST_F(LocalWorldEdit, TheUseMessageUsesTheHeldItemOnTheBlockPointedAt) {
    filledChunk(0, 0, 0, "main:air");
    world->setBlockAt(5, 2, 2, "test:stone", 0, false);
    auto player = std::make_shared<Player>(*world, "main:player", 9, "p");
    world->entities[9] = player;
    player->position = {2.5, 2.5, 2.5};  // the ray starts at the player's own eye
    player->inventory[0] = ItemStack(test::testItems().wand);
    events().clear();

    // A message one byte short or one byte long is ignored as a whole: no use and no reply.
    Bytes message = useMessage({2.5f, 2.5f, 2.5f}, {1, 0, 0});
    Bytes shorter(message.begin(), message.end() - 1), longer = message;
    longer.push_back(0);
    player->onMessage(shorter.data(), shorter.size());
    player->onMessage(longer.data(), longer.size());
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(world->entityMessages.empty());

    player->onMessage(message.data(), message.size());
    // The ray from (2.5, 2.5, 2.5) along +x meets the stone at (5, 2, 2) on side 0.
    EXPECT_EQ(events(), (std::vector<std::string>{"use main:testWand on 5 2 2 side 0"}));
    ASSERT_EQ(world->entityMessages.size(), 1u);
    EXPECT_EQ(world->entityMessages[0].id, 9u);
    // The reply, type 2, carries slot 0 and the held stack as it is after the use.
    EXPECT_EQ(world->entityMessages[0].bytes, serialize(uint32_t(2), uint32_t(0), player->inventory[0]));

    // Pointing at nothing within reach: no use, no slot update.
    Bytes away = useMessage({2.5f, 2.5f, 2.5f}, {-1, 0, 0});
    // The ray along -x meets no block, so no new event and no new slot message.
    player->onMessage(away.data(), away.size());
    EXPECT_EQ(events().size(), 1u);
    EXPECT_EQ(world->entityMessages.size(), 1u);
}

}  // namespace

namespace {

// Meshing workers read cells, metas and face planes while the tick thread
// edits them; neither side takes a lock.
TEST_F(LocalWorldEdit, WorkersReadCellsWhileTheTickThreadEdits) {
    auto chunk = filledChunk(0, 0, 0, "main:air");
    filledChunk(16, 0, 0, "main:air");
    std::atomic<bool> stop{false};
    std::atomic<long> seenStone{0};
    // The reader copies all cells and reads the two cells being edited, while it also marks the
    // neighbour chunk for meshing, all without waiting on the writer.
    std::thread reader([&] {
        std::vector<int32_t> ids(Chunk::numCells);
        std::vector<uint8_t> metas(Chunk::numCells);
        while (!stop) {
            chunk->copyCells(ids.data(), metas.data());
            seenStone += world->getSurfaceBlockAt(15, 3, 3)->name == "test:stone";
            seenStone += world->getBlockAt(15, 4, 4)->name == "test:stone";
            seenStone += world->getBlockMeta(15, 4, 4) > 0;
            world->markChunkDirty(16, 0, 0);
        }
    });
    for (int i = 0; i < 20000; ++i) {
        // Edits alternate between (15, 3, 3) and (15, 4, 4) with i % 2; i % 3 picks stone unless
        // it is 0, and the meta is the low byte of i.
        world->setBlockAt(15, 3 + i % 2, 3 + i % 2, i % 3 ? "test:stone" : "main:air", uint8_t(i), true);
        world->setBlockMeta(15, 4, 4, uint8_t(i), false);
    }
    stop = true;
    reader.join();
    // The last pass, i = 19999, has i % 2 = 1 and i % 3 = 1, so stone is left at (15, 4, 4).
    EXPECT_EQ(world->getBlockAt(15, 4, 4)->name, "test:stone");
}

}  // namespace
