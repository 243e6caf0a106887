#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "Core/Clock.h"
#include "Core/Format.h"
#include "LocalWorldFixture.h"
#include "World/ChunkTree.h"
#include "World/Player.h"

namespace {

using test::events;
using test::RecordingBlock;
using test::RecordingWorld;

using LocalWorldTick = test::LocalWorldFixture;

// Records its updates and runs a hook.
class HookEntity : public Entity {
public:
    HookEntity(World& world, uint64_t id, std::function<void(HookEntity&)> hook)
        : Entity(world, "test:hook", id), hook(std::move(hook)) {}
    void update() override {
        events().push_back(formatString("entity $+", id));
        if (hook) hook(*this);
    }
    void draw(GraphicsContext&, WorldRenderer&) override {}
    void onMessage(const uint8_t*, uint64_t) override {}
    void serializeState(Bytes&) override {}
    uint64_t deserializeState(const uint8_t*, uint64_t) override { return 0; }
    std::function<void(HookEntity&)> hook;
};

TEST_F(LocalWorldTick, ANewWorldStartsAtTickZeroAndAdvancesTimeAndTick) {
    EXPECT_EQ(world->tick, 0u);
    EXPECT_EQ(world->getTimeOfDay(), 3600);
    EXPECT_EQ(world->getBlockTable().front(), "main:air");
    world->update();
    EXPECT_EQ(world->tick, 1u);
    EXPECT_EQ(world->getTimeOfDay(), 3601);
    world->setTimeOfDay(86399);
    world->update();
    EXPECT_EQ(world->getTimeOfDay(), 0);
    EXPECT_EQ(world->allocEntityId(), 1u);
    EXPECT_EQ(world->allocEntityId(), 2u);
}

TEST_F(LocalWorldTick, RunsItsStepsInOrder) {
    auto machineChunk = filledChunk(0, 0, 0, "main:air");
    auto otherChunk = filledChunk(64, 0, 0, "main:air");
    machineChunk->at(1, 1, 1) = world->getBlockId("main:testMachine");
    machineChunk->at(2, 2, 2) = world->getBlockId("test:stone");
    auto machine = std::dynamic_pointer_cast<test::TestMachine>(world->getMachine(1, 1, 1));
    ASSERT_NE(machine, nullptr);
    world->sendSignal(2, 2, 2, 7, 1);
    discardStaged();
    events().clear();
    const uint64_t before = world->tick;
    const int timeBefore = world->getTimeOfDay();

    world->generatorQueue.add([](WorldGenerator&) { events().push_back("generator job"); });
    world->entities[50] = std::make_shared<HookEntity>(*world, 50, [&](HookEntity&) {
        EXPECT_EQ(machine->updates, 0);          // machines come after entities
        EXPECT_FALSE(staged("dynamic.dat"));     // and the dynamic state last
        world->getChunk(64, 0, 0, true, false);  // in use until this tick's cache pass
    });
    machine->onUpdate = [&](test::TestMachine&) {
        EXPECT_FALSE(staged("chunks/x0/y0/z0/machine_x1_y1_z1.dat"));  // flushed after the machines
    };
    RecordingBlock::signalHook = [&](LocalWorld& w, int, int, int, uint32_t) {
        EXPECT_TRUE(staged("chunks/x0/y0/z0/machine_x1_y1_z1.dat"));
        EXPECT_EQ(w.getChunk(64, 0, 0, false, false), nullptr);  // the cache pass ran
        EXPECT_EQ(w.tick, before + 1);
        EXPECT_EQ(w.getTimeOfDay(), timeBefore + 1);
        w.sendSignal(3, 3, 3, 9, 5);  // appears in this tick's dynamic state
    };
    world->update();

    EXPECT_EQ(events(), (std::vector<std::string>{"generator job", "entity 50", "machine update 1 1 1",
                                                  "signal 2 2 2 = 7"}));
    Bytes dynamic;
    ASSERT_TRUE(world->planner.read("dynamic.dat", world->dataManager, dynamic));
    EXPECT_EQ(dynamic, world->encodeDynamicState());
    EXPECT_EQ(world->signals.count(before + 6), 1u);
    EXPECT_EQ(world->signals.count(before + 1), 0u);
}

// The flush after the machines stages a chunk's grid only when its cells
// were edited, and a machine's file only when its state changed; the file of
// a machine whose block was replaced is not brought back.
TEST_F(LocalWorldTick, TheFlushStagesOnlyWhatChanged) {
    const std::string grid = "chunks/x0/y0/z0/grid.dat", file = "chunks/x0/y0/z0/machine_x1_y1_z1.dat";
    auto chunk = filledChunk(0, 0, 0, "main:air");
    ASSERT_TRUE(world->setBlockAt(1, 1, 1, "main:testMachine", 0, false));
    auto machine = std::dynamic_pointer_cast<test::TestMachine>(world->getMachine(1, 1, 1));
    ASSERT_NE(machine, nullptr);
    machine->onUpdate = [](test::TestMachine& m) { m.updates = 5; };  // a state that stays
    world->update();
    EXPECT_TRUE(staged(grid));
    EXPECT_TRUE(staged(file));

    discardStaged();
    world->getChunk(0, 0, 0, true, false);
    world->update();
    EXPECT_EQ(events().back(), "machine update 1 1 1");
    EXPECT_FALSE(staged(grid));
    EXPECT_FALSE(staged(file));

    world->getChunk(0, 0, 0, true, false);
    world->setBlockAt(2, 2, 2, "test:stone", 0, false);
    machine->onUpdate = [](test::TestMachine& m) { m.updates = 6; };
    world->update();
    Bytes bytes;
    ASSERT_TRUE(world->planner.readStaged(file, bytes));
    EXPECT_EQ(bytes, serialize(int32_t(6)));
    ASSERT_TRUE(world->planner.readStaged(grid, bytes));
    auto copy = std::make_shared<Chunk>(std::weak_ptr<ChunkTree>(), 0, 0, 0);
    copy->assignGridBytes(bytes);
    EXPECT_EQ(copy->at(2, 2, 2), id("test:stone"));

    // Replaced between two ticks, then flushed (as closing the world does)
    // before the machine pass drops it: its file stays deleted.
    discardStaged();
    world->getChunk(0, 0, 0, true, false);
    world->setBlockAt(1, 1, 1, "test:stone", 0, false);
    world->flushChunk(*chunk);
    ASSERT_TRUE(world->planner.readStaged(file, bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(staged(grid));
}

TEST_F(LocalWorldTick, SignalsFireAtTheirDueTickInTheOrderSent) {
    filledChunk(0, 0, 0, "test:stone");
    world->update();
    world->sendSignal(1, 0, 0, 10, 3);
    world->sendSignal(2, 0, 0, 20, 1);
    world->sendSignal(3, 0, 0, 30, 3);
    world->sendSignal(1, 0, 0, 10, 3);  // the same signal twice is delivered twice
    world->update();
    EXPECT_EQ(events(), (std::vector<std::string>{"signal 2 0 0 = 20"}));
    world->update();
    EXPECT_EQ(events().size(), 1u);
    world->update();
    EXPECT_EQ(events(), (std::vector<std::string>{"signal 2 0 0 = 20", "signal 1 0 0 = 10", "signal 3 0 0 = 30",
                                                  "signal 1 0 0 = 10"}));
    EXPECT_TRUE(world->signals.empty());
}

TEST_F(LocalWorldTick, SignalsCancelledDuringDeliveryAreNotDelivered) {
    filledChunk(0, 0, 0, "test:stone");
    world->sendSignal(1, 0, 0, 1, 2);
    world->sendSignal(2, 0, 0, 2, 2);
    world->sendSignal(3, 0, 0, 3, 2);
    world->sendSignal(4, 0, 0, 4, 2);
    world->sendSignal(5, 0, 0, 5, 2);
    world->sendSignal(3, 0, 0, 33, 4);
    RecordingBlock::signalHook = [&](LocalWorld& w, int x, int, int, uint32_t) {
        if (x == 1) w.cancelSignals(3, 0, 0);               // a later one, by cancelling
        if (x == 2) w.setBlockAt(4, 0, 0, 1, 0, false);      // a later one, by an edit
        if (x == 5) w.cancelSignals(1, 0, 0);                // one already delivered
    };
    world->update();
    world->update();
    EXPECT_EQ(events(), (std::vector<std::string>{"signal 1 0 0 = 1", "signal 2 0 0 = 2", "signal 5 0 0 = 5"}));
    // Lists emptied by cancelling stay until their tick.
    ASSERT_EQ(world->signals.count(4), 1u);
    EXPECT_TRUE(world->signals[4].empty());
    world->update();
    world->update();
    EXPECT_EQ(events().size(), 3u);
    EXPECT_TRUE(world->signals.empty());
}

TEST_F(LocalWorldTick, ASignalOfAnAbsentChunkWaitsUntilItHasLoaded) {
    // The chunk's saved grid holds stone at the signalled cell.
    auto saved = std::make_shared<Chunk>(std::weak_ptr<ChunkTree>(), 96, 96, 96);
    saved->at(100 & 15, 100 & 15, 100 & 15) = world->getBlockId("test:stone");
    Bytes grid;
    saved->toGridBytes(grid);
    world->planner.write("chunks/x96/y96/z96/grid.dat", grid);

    world->sendSignal(100, 100, 100, 5, 1);
    world->update();
    auto chunk = world->getChunk(96, 96, 96, false, true);
    ASSERT_NE(chunk, nullptr);
    for (int i = 0; i < 30000 && events().empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Postponed to the next tick while loading.
        if (chunk->isLoading()) {
            EXPECT_EQ(world->signals.count(world->tick + 1), 1u);
        }
        world->update();
    }
    EXPECT_EQ(events(), (std::vector<std::string>{"signal 100 100 100 = 5"}));
}

// The outermost chunks of the 32-bit range are no part of the world, so that
// every step from a cell to its neighbour stays in range: a signal there (as
// a copied "dynamic.dat" may hold) makes no chunk, while the last cells inside
// receive theirs, in chunks that have no neighbours beyond them.
TEST_F(LocalWorldTick, SignalsAtTheEndsOfTheCoordinateRange) {
    const int32_t lo = INT32_MIN, hi = INT32_MAX;
    const int32_t first = lo + 16, last = hi - 16;
    LocalWorld::SignalMap signals;
    signals[1] = {{lo, 0, 0, 1}, {0, hi, 0, 2}, {0, 0, lo + 15, 3}, {hi - 15, hi, hi, 4}, {first, last, first, 5},
                  {last, first, last, 6}};
    for (const auto& s : signals[1]) {
        // Stone saved at every signalled cell, so that only the range decides.
        auto saved = std::make_shared<Chunk>(std::weak_ptr<ChunkTree>(), s.x & ~15, s.y & ~15, s.z & ~15);
        saved->at(s.x & 15, s.y & 15, s.z & 15) = world->getBlockId("test:stone");
        Bytes grid;
        saved->toGridBytes(grid);
        world->planner.write(
            formatString("$+/grid.dat", LocalWorld::chunkDirectory(s.x & ~15, s.y & ~15, s.z & ~15)), grid);
    }
    auto staged = world->planner.unpack();
    world->dataManager.update(*staged);
    world->planner.saveFinished(staged);
    close();
    const Bytes dynamic = serialize(uint64_t(0), int32_t(3600), signals);
    test::writeFile(dir.path() / "world" / "dynamic.dat", std::string(dynamic.begin(), dynamic.end()));
    open();

    for (int i = 0; i < 30000 && events().size() < 2; ++i) {
        world->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::sort(events().begin(), events().end());
    EXPECT_EQ(events(), (std::vector<std::string>{formatString("signal $+ $+ $+ = 5", first, last, first),
                                                  formatString("signal $+ $+ $+ = 6", last, first, last)}));
    for (const auto& s : signals[1]) {
        const bool inside = s.value >= 5;
        EXPECT_EQ(world->getChunk(s.x & ~15, s.y & ~15, s.z & ~15, false, true) != nullptr, inside) << s.value;
    }
    EXPECT_EQ(world->getNumLoadedChunks(), 2);
    EXPECT_TRUE(world->signals.empty());
}

TEST_F(LocalWorldTick, SignalDelaysOutsideSevenDaysStop) {
    world->sendSignal(0, 0, 0, 0, 1);
    world->sendSignal(0, 0, 0, 0, 604800);
    EXPECT_EQ(world->signals.count(604800), 1u);
    for (int delay : {0, -5, 604801}) {
        test::expectCrash([&] { world->sendSignal(0, 0, 0, 0, delay); },
                          formatString("sendSignal() called with $+ ticks", delay));
    }
}

TEST_F(LocalWorldTick, EntitiesRemovedDuringThePassAreStillUpdatedInIt) {
    world->entities[1] = std::make_shared<HookEntity>(*world, 1, [&](HookEntity&) {
        world->despawnEntity(2);
        world->despawnEntity(1);
    });
    world->entities[2] = std::make_shared<HookEntity>(*world, 2, nullptr);
    world->update();
    EXPECT_EQ(events().size(), 2u);
    EXPECT_TRUE(world->entities.empty());
    world->despawnEntity(99);  // unknown ids are ignored
}

TEST_F(LocalWorldTick, DynamicStateBytes) {
    world->tick = 0x0102030405060708ull;
    world->setTimeOfDay(86399);
    world->sendSignal(4, 5, 6, 7, 8);
    world->sendSignal(-1, 2, -3, 0xA0B0C0D0u, 1);
    world->sendSignal(8, 9, 10, 11, 8);
    const Bytes bytes = world->encodeDynamicState();
    Bytes expected;
    auto le = [&](uint64_t value, int size) {
        for (int i = 0; i < size; ++i) expected.push_back(uint8_t(value >> (8 * i)));
    };
    le(0x0102030405060708ull, 8);
    le(86399, 4);
    le(2, 4);
    le(0x0102030405060709ull, 8);
    le(1, 4);
    le(uint32_t(-1), 4), le(2, 4), le(uint32_t(-3), 4), le(0xA0B0C0D0u, 4);
    le(0x0102030405060710ull, 8);
    le(2, 4);
    for (uint32_t v : {4, 5, 6, 7, 8, 9, 10, 11}) le(v, 4);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(bytes.size(), 8u + 4 + 4 + (8 + 4 + 16) + (8 + 4 + 32));

    // Kept up to date as the signals change.
    world->cancelSignals(4, 5, 6);
    world->tick += 1;
    Bytes later = world->encodeDynamicState();
    EXPECT_EQ(later.size(), bytes.size() - 16);
    EXPECT_EQ(later[0], 0x09);
    world->cancelSignals(-1, 2, -3);
    world->cancelSignals(8, 9, 10);
    EXPECT_EQ(world->encodeDynamicState().size(), 8u + 4 + 4 + 2 * (8 + 4));
}

TEST_F(LocalWorldTick, DynamicStateReadsAsFarAsItGoes) {
    LocalWorld::SignalMap full;
    full[5] = {{1, 2, 3, 4}};
    full[9] = {{5, 6, 7, 8}, {9, 10, 11, 12}};
    Bytes bytes = serialize(uint64_t(77), int32_t(1234), full);
    struct Case {
        size_t length;
        uint64_t tick;
        int time;
        std::vector<std::pair<uint64_t, size_t>> groups;  // due tick, signals
    };
    // Layout: tick 0..7, time 8..11, count 12..15, group 5 at 16..43, group 9 at 44..87.
    const Case cases[] = {
        {7, 0, 3600, {}},
        {8, 77, 3600, {}},
        {12, 77, 1234, {}},
        {16, 77, 1234, {{0, 0}}},                // the first group lacks even its tick
        {27, 77, 1234, {{5, 0}}},                // cut inside the first group's signals
        {44, 77, 1234, {{0, 0}, {5, 1}}},
        {60, 77, 1234, {{5, 1}, {9, 0}}},
        {bytes.size(), 77, 1234, {{5, 1}, {9, 2}}},
    };
    for (const Case& c : cases) {
        close();
        std::filesystem::remove_all(dir.path() / "world");
        std::filesystem::create_directories(dir.path() / "world");
        // Beside its world file: "dynamic.dat" alone is refused.
        const Bytes worldFile = serialize(uint64_t(0), std::vector<std::string>{});
        test::writeFile(dir.path() / "world" / "kettlebrim.dat", std::string(worldFile.begin(), worldFile.end()));
        test::writeFile(dir.path() / "world" / "dynamic.dat", std::string(bytes.begin(), bytes.begin() + c.length));
        open();
        EXPECT_EQ(world->tick, c.tick) << c.length;
        EXPECT_EQ(world->getTimeOfDay(), c.time) << c.length;
        std::vector<std::pair<uint64_t, size_t>> groups;
        for (const auto& [due, list] : world->signals) groups.emplace_back(due, list.size());
        EXPECT_EQ(groups, c.groups) << c.length;
    }
    EXPECT_EQ(world->signals[9][1], (LocalWorld::ScheduledSignal{9, 10, 11, 12}));
}

TEST_F(LocalWorldTick, ClosingSavesEverythingAndReopeningContinues) {
    filledChunk(-16, 0, 32, "test:stone");
    world->setBlockAt(-5, 3, 40, "test:dirt", 3, false);
    world->sendSignal(1, 1, 1, 42, 100);
    world->update();
    const std::vector<std::string> table = world->getBlockTable();
    world->close();
    close();
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "world" / "dynamic.dat"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "world" / "chunks/x-16/y0/z32/grid.dat.gz"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "world" / "plan.dat"));

    open();
    EXPECT_EQ(world->tick, 1u);
    EXPECT_EQ(world->getTimeOfDay(), 3601);
    EXPECT_EQ(world->getBlockTable(), table);
    ASSERT_EQ(world->signals.count(100), 1u);
    EXPECT_EQ(world->signals[100][0].value, 42u);
    auto chunk = test::loadChunk(*world, -16, 0, 32);
    EXPECT_EQ(world->getBlockAt(-5, 3, 40)->name, "test:dirt");
    EXPECT_EQ(world->getBlockMeta(-5, 3, 40), 3);
    EXPECT_EQ(world->getBlockAt(-6, 3, 40)->name, "test:stone");
}

TEST_F(LocalWorldTick, BackgroundSavesRunOneAtATimeAfterTwoSecondsIdle) {
    // The world opens on a clock the test steps.
    ManualClock clock(100000);
    close();
    open();
    world->update();
    EXPECT_FALSE(world->saving.load());
    EXPECT_FALSE(world->isBusy());  // less than 2 s since opening
    clock.advance(2000);
    world->update();
    EXPECT_FALSE(world->isBusy());  // 2 s since opening are not yet more than 2 s
    clock.advance(500);
    world->saving = true;  // one is running: no second one starts
    world->update();
    EXPECT_FALSE(world->isBusy());
    world->saving = false;
    world->update();
    test::waitIdle(*world);
    EXPECT_FALSE(world->saving.load());
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "world" / "dynamic.dat"));
    EXPECT_LE(uint32_t(getTicksMs()) - world->lastSaveEnd, 1000u);
    world->update();  // just saved: nothing starts
    EXPECT_FALSE(world->isBusy());
}

}  // namespace

namespace {

// A tick stages no more grids than its budget allows; the rest keep their
// marks, a chunk changed again meanwhile is staged as it is now, and no save
// starts until every change is staged: the save then holds each chunk as it
// was at that tick.
TEST_F(LocalWorldTick, GridsBeyondTheBudgetWaitAndNoSaveStartsBeforeAllAreStaged) {
    std::vector<std::shared_ptr<Chunk>> chunks;
    for (int i = 0; i < 10; ++i) chunks.push_back(test::loadChunk(*world, 16 * i, 0, 0));
    world->update();
    test::waitIdle(*world);
    world->stagingBudget.minGrids = 3;
    world->stagingBudget.milliseconds = 0;
    auto stagedGrids = [&] {
        int count = 0;
        Bytes bytes;
        for (int i = 0; i < 10; ++i) {
            count += world->planner.readStaged(formatString("chunks/x$+/y0/z0/grid.dat", 16 * i), bytes);
        }
        return count;
    };
    const int stone = world->getBlockId("main:stone"), dirt = world->getBlockId("main:dirt");
    for (int i = 0; i < 10; ++i) world->setBlockAt(16 * i, 1, 2, stone, 0, false);
    const uint32_t due = uint32_t(getTicksMs()) - 5000;
    world->lastSaveEnd = due;  // a save is due
    world->update();
    EXPECT_EQ(stagedGrids(), 3);
    world->update();
    EXPECT_EQ(stagedGrids(), 6);
    world->setBlockAt(0, 1, 2, dirt, 0, false);  // staged already: marked again
    world->update();                             // x 0 (first in tree order) and two more
    EXPECT_EQ(stagedGrids(), 8);
    EXPECT_FALSE(world->saving.load());
    test::waitIdle(*world);
    EXPECT_EQ(world->lastSaveEnd, due);
    world->update();  // the last two, and the save starts
    test::waitIdle(*world);
    EXPECT_NE(world->lastSaveEnd, due);
    for (int i = 0; i < 10; ++i) {
        Bytes grid;
        ASSERT_TRUE(world->dataManager.read(formatString("chunks/x$+/y0/z0/grid.dat", 16 * i), grid)) << i;
        Chunk saved(std::weak_ptr<ChunkTree>(), 16 * i, 0, 0);
        saved.assignGridBytes(grid);
        EXPECT_EQ(saved.at(0, 1, 2), i == 0 ? dirt : stone) << i;
    }
}

// The buffers of staged contents come back for later stagings, from a save
// that has written them and from contents replaced before any save.
TEST(DataUpdatePlanner, KeepsWrittenAndReplacedBuffersForLaterStagings) {
    DataUpdatePlanner planner;
    EXPECT_EQ(planner.takeBuffer(Chunk::gridBytesSize).capacity(), 0u);
    planner.write("a", Bytes(Chunk::gridBytesSize, 1));
    planner.write("a", Bytes(Chunk::gridBytesSize, 2));  // the first one is kept
    Bytes reused = planner.takeBuffer(Chunk::gridBytesSize);
    EXPECT_TRUE(reused.empty());
    EXPECT_GE(reused.capacity(), Chunk::gridBytesSize);
    EXPECT_EQ(planner.takeBuffer(Chunk::gridBytesSize).capacity(), 0u);

    planner.write("b", Bytes(8, 3));  // too small to be worth keeping
    auto batch = planner.unpack();
    planner.saveFinished(batch);
    Bytes stillSaved;
    ASSERT_FALSE(planner.readStaged("a", stillSaved));
    batch.reset();  // the save lets go
    EXPECT_GE(planner.takeBuffer(Chunk::gridBytesSize).capacity(), Chunk::gridBytesSize);
    EXPECT_EQ(planner.takeBuffer(Chunk::gridBytesSize).capacity(), 0u);
}

}  // namespace
