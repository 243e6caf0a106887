/*
 * Provides the shared scaffolding for the world tests. Test blocks, a machine and a wand each
 * append one formatted line per call to a single process-wide event log. A `LocalWorld` subclass
 * stores outgoing entity messages and grid updates in vectors instead of sending them. Helpers
 * poll a world in 1 ms sleeps under a deadline until a chunk loads, a condition holds or
 * background work ends. Item and block kinds are registered through `PerTest` caches, with items
 * and air before the test blocks. `WorkerHold` parks one task per pool worker behind shared
 * counters, and `expectCrash` checks a crash line in a log written by a death-test child.
 */
#include "WorldFixtures.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Block/BlockRegistry.h"
#include "Core/Format.h"
#include "Core/Log.h"
#include "Core/Settings.h"
#include "Core/WorkerPool.h"
#include "Item/ItemRegistry.h"
#include "TestContent.h"
#include "World/ChunkTree.h"

namespace test {

// A function-local static, built on the first call and kept for the whole process, so every
// recording block, machine and wand appends to the same vector.
std::vector<std::string>& events() {
    static std::vector<std::string> log;
    return log;
}

// Static, so one hook and one drop list serve every instance of the class; a value a test assigns
// stays until something assigns again.
std::function<void(LocalWorld&, int, int, int, uint32_t)> RecordingBlock::signalHook;
std::vector<ItemStack> DroppingBlock::drops;

void RecordingBlock::onNeighborUpdated(LocalWorld&, int x, int y, int z, int side) const {
    events().push_back(formatString("neighbor $+ $+ $+ side $+", x, y, z, side));
}

void RecordingBlock::onPlaced(LocalWorld&, int x, int y, int z) const {
    events().push_back(formatString("placed $+ $+ $+ $+", name, x, y, z));
}

void RecordingBlock::onSignal(LocalWorld& world, int x, int y, int z, uint32_t value) const {
    events().push_back(formatString("signal $+ $+ $+ = $+", x, y, z, value));
    // The hook runs after this signal is logged, so events the hook itself causes come after this
    // line in the log.
    if (signalHook) signalHook(world, x, y, z, value);
}

void DroppingBlock::getHarvestedStacks(LocalWorld&, int, int, int, std::vector<ItemStack>& stacks) const {
    // Appends rather than replaces, so stacks the caller already put in the vector stay ahead of
    // the drops.
    stacks.insert(stacks.end(), drops.begin(), drops.end());
}

TestMachine::TestMachine(LocalWorld& world, int x, int y, int z, const uint8_t* data, uint64_t length)
    : Machine(world, x, y, z), savedState(data, data + length) {}

void TestMachine::update() {
    // The count is raised before logging and before `onUpdate`, so the callback already sees this
    // update included.
    ++updates;
    events().push_back(formatString("machine update $+ $+ $+", x, y, z));
    if (onUpdate) onUpdate(*this);
}

// Only the update count is written, so a machine re-made from these bytes gets them, not the
// earlier `savedState`, as its saved state.
void TestMachine::serializeState(Bytes& out) { serializeInto(out, updates); }

std::shared_ptr<Machine> MachineBlock::initMachine(LocalWorld& world, int x, int y, int z, const uint8_t* data,
                                                   uint64_t length) const {
    // Logged before the machine is constructed, so this line precedes anything the new machine
    // logs.
    events().push_back(formatString("machine made $+ $+ $+", x, y, z));
    return std::make_shared<TestMachine>(world, x, y, z, data, length);
}

void Wand::onUse(LocalWorld&, Player&, ItemStack& stack, int x, int y, int z, int side) const {
    events().push_back(formatString("use $+ on $+ $+ $+ side $+", stack.getItem()->name, x, y, z, side));
}

const TestItems& testItems() {
    static PerTest<TestItems> items;
    return items.get([] {
        return TestItems{
            standInItems().coal,
            standInItems().iron,
            itemRegistry.registerItem<BlockItem>("main:block"),
            itemRegistry.registerItem<Wand>("main:testWand", "Wand"),
        };
    });
}

const TestBlocks& testBlocks() {
    static PerTest<TestBlocks> blocks;
    // Starts the async pool and registers the test items, then air, before the four test blocks,
    // all inside the cached lambda.
    return blocks.get([] {
        initAsync();
        testItems();
        blockRegistry.registerAir();
        return TestBlocks{
            blockRegistry.registerBlock<RecordingBlock>("test:stone", "Stone"),
            blockRegistry.registerBlock<RecordingBlock>("test:dirt", "Dirt"),
            blockRegistry.registerBlock<MachineBlock>("main:testMachine", "Test machine"),
            blockRegistry.registerBlock<DroppingBlock>("main:testDropper", "Test dropper"),
        };
    });
}

void RecordingWorld::sendMessageToEntity(uint64_t id, const uint8_t* data, uint64_t length) {
    // Keeps its own copy of the message bytes together with the target id.
    entityMessages.push_back({id, Bytes(data, data + length)});
}

void RecordingWorld::sendCreateEntityMessageToClients(std::shared_ptr<Entity> entity) {
    created.push_back(entity->id);
}

void RecordingWorld::sendDeleteEntityMessageToClients(uint64_t id) { deleted.push_back(id); }

void RecordingWorld::onBlockGridUpdated(int x, int y, int z, int id, uint8_t meta) {
    // The meta byte is widened to `int` so it is formatted as a number.
    gridUpdates.push_back(formatString("$+ $+ $+ $+ $+", x, y, z, id, int(meta)));
}

bool tickUntilLoaded(LocalWorld& world, int x, int y, int z) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // Each pass only looks the chunk up. It succeeds once the chunk exists and is no longer
        // loading; otherwise it runs the queued generator work on this thread, sleeps 1 ms and
        // tries again until 10 s have passed.
        std::shared_ptr<Chunk> chunk = world.getChunk(x, y, z, false, true);
        if (chunk && !chunk->isLoading()) return true;
        world.generatorQueue.drain(*world.worldGenerator);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::shared_ptr<Chunk> loadChunk(LocalWorld& world, int x, int y, int z) {
    std::shared_ptr<Chunk> chunk = world.getChunk(x, y, z, true, false);
    // The chunk is returned even when the wait failed, after a non-fatal expectation failure, so
    // the caller may receive a chunk that is still loading.
    EXPECT_TRUE(tickUntilLoaded(world, x, y, z));
    return chunk;
}

bool tickUntil(World& world, const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is checked before each tick, so one that already holds returns true without
    // any `update()`. The deadline is only checked after a false result.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        world.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void waitIdle(World& world) {
    while (world.isBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void closeWorld(World& world) {
    // `closing` is set before `close()` is called. The wait afterwards lets the final save and any
    // other background work finish before the caller continues.
    world.closing = true;
    world.close();
    waitIdle(world);
}

// Shared between the holder and its tasks. `started` counts tasks that have taken their hold, and
// task `i` may end once `released` exceeds `i`.
struct WorkerHold::State {
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    int released = 0;  // holds with a lower number may end
};

WorkerHold::WorkerHold() : state(std::make_shared<State>()) {
    // One hold per worker, using the same pool sizing `choosePoolSize` gives for the configured
    // async thread count.
    count = choosePoolSize(settings.numAsyncThreads, std::thread::hardware_concurrency()).workers;
    for (int i = 0; i < count; ++i) {
        // First in, first out: served before any load or generation.
        dispatchTask(
            [state = state, i] {
                std::unique_lock lock(state->mutex);
                ++state->started;
                state->changed.notify_all();
                // For example, after `release(2)` tasks 0 and 1 end while task 2 and later keep
                // waiting.
                state->changed.wait(lock, [&] { return state->released > i; });
            },
            0, PriorityClass::Fifo);
    }
    std::unique_lock lock(state->mutex);
    // Waits up to 10 s for every task to report in; `all` records whether that happened, and the
    // constructor returns either way.
    all = state->changed.wait_for(lock, std::chrono::seconds(10), [&] { return state->started == count; });
}

// Lets every hold end but does not wait for the tasks to return.
WorkerHold::~WorkerHold() { release(count); }

void WorkerHold::release(int holds) {
    std::lock_guard lock(state->mutex);
    // Overwrites rather than adds, so `release(n)` always means the first `n` holds; tasks that
    // have already ended stay ended.
    state->released = holds;
    state->changed.notify_all();
}

}  // namespace test

namespace test {

void expectCrash(const std::function<void()>& fn, const std::string& message) {
    // The working directory is moved into a temporary directory so the crashing child writes its
    // log file there.
    TempDir dir;
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // `EXPECT_DEATH` runs the block in a child process. `Log::init` is called inside the child so
    // the child itself writes the log, and the empty pattern accepts any stderr output.
    EXPECT_DEATH(
        {
            Log::init();
            fn();
        },
        "");
    // Read in the parent after the child has died, from the temporary directory that is still
    // current.
    std::string log = readFile("kettlebrim-client.log");
    EXPECT_NE(log.find("[CRASH] " + message), std::string::npos) << log;
    // Restored last; the `EXPECT` checks above do not return early, so this line always runs.
    std::filesystem::current_path(previous);
}

}  // namespace test
