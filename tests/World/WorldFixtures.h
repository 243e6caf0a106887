#pragma once
// Blocks, machines and worlds for the world tests. The blocks are registered
// once into the global block registry, before any world is made.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Block/Block.h"
#include "Block/IMachineBlock.h"
#include "Item/BlockItem.h"
#include "Item/StatefulItem.h"
#include "Item/StatelessItem.h"
#include "Machine/Machine.h"
#include "StandInItems.h"
#include "TestSupport.h"
#include "World/Chunk.h"
#include "Item/ItemStack.h"
#include "World/Entity.h"
#include "World/LocalWorld.h"

namespace test {

// What the test blocks and machines were told, in order ("placed 1 2 3",
// "neighbor 1 2 3 side 0", "signal 1 2 3 = 7", "machine update 1 2 3", ...).
std::vector<std::string>& events();

// A full cube that records onPlaced, onNeighborUpdated and onSignal; its
// signal handler also runs `signalHook` when set.
class RecordingBlock : public Block {
public:
    RecordingBlock(std::string name, std::string displayName) : Block(std::move(name), std::move(displayName), 10) {}
    void render(ChunkRenderer&, int, int, int, uint8_t) const override {}
    void registerTextures(BlockAtlas&) override {}
    BlockAtlas::Texture getIcon() const override { return {}; }
    bool isFullyOpaque() const override { return true; }
    void onNeighborUpdated(LocalWorld& world, int x, int y, int z, int side) const override;
    void onPlaced(LocalWorld& world, int x, int y, int z) const override;
    void onSignal(LocalWorld& world, int x, int y, int z, uint32_t value) const override;

    static std::function<void(LocalWorld&, int, int, int, uint32_t)> signalHook;
};

// Drops a fixed list of stacks when broken.
class DroppingBlock : public RecordingBlock {
public:
    using RecordingBlock::RecordingBlock;
    void getHarvestedStacks(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks) const override;
    static std::vector<ItemStack> drops;
};

class TestMachine : public Machine {
public:
    TestMachine(LocalWorld& world, int x, int y, int z, const uint8_t* data, uint64_t length);
    void update() override;
    void serializeState(Bytes& out) override;

    Bytes savedState;  // what the machine was made from
    int updates = 0;
    std::function<void(TestMachine&)> onUpdate;
};

class MachineBlock : public RecordingBlock, public IMachineBlock {
public:
    using RecordingBlock::RecordingBlock;
    std::shared_ptr<Machine> initMachine(LocalWorld& world, int x, int y, int z, const uint8_t* data,
                                         uint64_t length) const override;
    // The test machine takes any bytes as its saved state.
    bool stateDecodesWhole(LocalWorld&, int, int, int, const uint8_t*, uint64_t) const override { return true; }
};

// Records its uses.
class Wand : public StatelessItem {
public:
    using StatelessItem::StatelessItem;
    void onUse(LocalWorld& world, Player& player, ItemStack& stack, int x, int y, int z, int side) const override;
};

struct TestItems {
    StatelessItem& coal;      // "test:coal"
    StatelessItem& iron;      // "test:ironIngot"
    BlockItem& block;         // the game's own "main:block" kind
    Wand& wand;               // "main:testWand"
};

// Registers the test item kinds once per test.
const TestItems& testItems();

struct TestBlocks {
    RecordingBlock& stone;    // "test:stone"
    RecordingBlock& dirt;     // "test:dirt"
    MachineBlock& machine;    // "main:testMachine"
    DroppingBlock& dropper;   // "main:testDropper"
};

// Registers air and the test blocks (once) and starts the worker pool.
const TestBlocks& testBlocks();

// A local world in a directory, with the hooks a concrete world fills in
// recorded instead of sent anywhere.
class RecordingWorld : public LocalWorld {
public:
    explicit RecordingWorld(const std::string& directory) : LocalWorld(directory) {}

    void sendMessageToEntity(uint64_t id, const uint8_t* data, uint64_t length) override;
    void onPlayerUpdateOver(Player&) override {}
    void sendCreateEntityMessageToClients(std::shared_ptr<Entity> entity) override;
    void sendDeleteEntityMessageToClients(uint64_t id) override;
    void onBlockGridUpdated(int x, int y, int z, int id, uint8_t meta) override;

    struct EntityMessage {
        uint64_t id;
        Bytes bytes;
    };
    std::vector<EntityMessage> entityMessages;
    std::vector<uint64_t> created;
    std::vector<uint64_t> deleted;
    std::vector<std::string> gridUpdates;  // "x y z id meta"
};

// Runs ticks until the chunk at the origin has loaded (or gives up after 10 s).
bool tickUntilLoaded(LocalWorld& world, int x, int y, int z);
// Makes the chunk at the origin, waits for it and returns it.
std::shared_ptr<Chunk> loadChunk(LocalWorld& world, int x, int y, int z);
// Ticks the world (for at most 20 s) until the condition holds.
bool tickUntil(World& world, const std::function<bool()>& condition);
// Waits until the world has no background work.
void waitIdle(World& world);
// Closes the world as the game does on leaving (final save included) and
// waits until that is done.
void closeWorld(World& world);

// Occupies every worker of the pool, so that work dispatched meanwhile waits
// in the queues; `release(n)` lets the holds on the first n workers end, and
// the destructor lets them all end.
class WorkerHold {
public:
    WorkerHold();
    ~WorkerHold();
    WorkerHold(const WorkerHold&) = delete;
    WorkerHold& operator=(const WorkerHold&) = delete;
    // False when not every worker took its hold within 10 s.
    bool holdsAll() const { return all; }
    int workers() const { return count; }
    void release(int holds);

private:
    struct State;
    std::shared_ptr<State> state;
    int count = 0;
    bool all = false;
};

}  // namespace test

namespace test {

// Expects `fn` to stop the program through crash() with a line that contains
// `message` (read back from the log file, in a temporary directory).
void expectCrash(const std::function<void()>& fn, const std::string& message);

}  // namespace test
