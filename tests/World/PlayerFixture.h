#pragma once
// A player in a local world whose chunks load at once (all air), with the
// blocks, items and controllers the player tests need. By default the world
// hands every message the player sends straight back to it, as the
// single-player world does; every message sent is also recorded.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Controller/Controller.h"
#include "Item/BasicItem.h"
#include "Item/ITool.h"
#include "ManualWorld.h"
#include "TestWorlds.h"
#include "WorldFixtures.h"
#include "World/MovementPhysics.h"
#include "World/Player.h"

namespace test {

// What the player test blocks, items and controllers were told, in order.
std::vector<std::string>& playerEvents();

// A full cube of a given hardness that the hand may dig ("main:testSand",
// hardness 30, like sand).
class DiggableBlock : public Block {
public:
    DiggableBlock(std::string name, std::string displayName, float hardness)
        : Block(std::move(name), std::move(displayName), hardness) {}
    void render(ChunkRenderer&, int, int, int, uint8_t) const override {}
    void registerTextures(BlockAtlas&) override {}
    BlockAtlas::Texture getIcon() const override { return {}; }
    bool isFullyOpaque() const override { return true; }
    bool canManuallyDig() const override { return true; }
};

// The lower half of its cell ("main:testSlab").
class SlabBlock : public DiggableBlock {
public:
    using DiggableBlock::DiggableBlock;
    void getCollisionBoxes(World& world, int x, int y, int z, std::vector<BoundingBox<double>>& boxes) const override;
};

// Never breaks, whatever digs it ("main:testBedrock").
class UnbreakableBlock : public DiggableBlock {
public:
    using DiggableBlock::DiggableBlock;
    bool canBreak(World&, int, int, int) const override { return false; }
};

// No collision boxes: walked through, never hit ("main:testGhost").
class GhostBlock : public DiggableBlock {
public:
    using DiggableBlock::DiggableBlock;
    void getCollisionBoxes(World&, int, int, int, std::vector<BoundingBox<double>>&) const override {}
};

// Records interactions ("main:testLever").
class LeverBlock : public DiggableBlock {
public:
    using DiggableBlock::DiggableBlock;
    void onInteract(LocalWorld& world, Player& player, int x, int y, int z, int side) const override;
};

// A pickaxe: digs what the hand digs and "test:stone", with power 4; records
// its harvests ("main:testPickaxe").
class TestPickaxe : public StatelessItem, public ITool {
public:
    explicit TestPickaxe(std::string name);
    bool canDig(const ItemStack& stack, Block& block) const override;
    float getPowerAgainst(const ItemStack& stack, Block& block) const override;
    void harvest(ItemStack& stack, LocalWorld& world, int x, int y, int z) const override;
};

// Records what the player hands it; its machine is kept for the test.
class TestController : public Controller {
public:
    explicit TestController(Player* player) : Controller(player), player(player) {}
    ~TestController() override;
    void update() override;
    void dispatch(uint64_t callId, const std::string& name, const uint8_t* data, uint64_t length) override;
    void resolve(uint64_t callId, const uint8_t* data, uint64_t length) override;
    void onConnect(std::shared_ptr<Machine> machine);

    Player* player;
    std::shared_ptr<Machine> machine;
};

struct PlayerTestContent {
    DiggableBlock& sand;         // hardness 30, dug by hand
    DiggableBlock& soft;         // "main:testSoft", hardness 0
    SlabBlock& slab;             // hardness 5
    UnbreakableBlock& bedrock;
    GhostBlock& ghost;
    LeverBlock& lever;
    TestPickaxe& pickaxe;
    BasicItem& screwdriver;      // the game's own "main:screwdriver" kind
};

// Registers the test content (once), the common test blocks and items, and
// the controllers "main:PlayerInventoryController" and "main:TestController".
const PlayerTestContent& playerTestContent();

// The player tests' world: the shared test world (chunks load at once, all
// air) handing every message the player sends straight back to it.
class PlayerWorld : public TestLocalWorld {
public:
    explicit PlayerWorld(const std::string& directory) : TestLocalWorld(directory) { loopback = true; }
};

// The client's mirror world: records what is sent and what reaches the hook.
class ClientWorld : public ManualWorld {
public:
    void sendMessageToEntity(uint64_t, const uint8_t* data, uint64_t length) override {
        sent.emplace_back(data, data + length);
    }
    void onPlayerMessage(Player&, const uint8_t* data, uint64_t length) override {
        passed.emplace_back(data, data + length);
    }
    std::vector<Bytes> sent;
    std::vector<Bytes> passed;
};

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Keeps the chunks around the player loaded (and loads them).
    void retainAround() { world->World::onPlayerUpdateBegins(*player); }
    void put(int x, int y, int z, const std::string& name);
    // A floor of `name` at height z under the cells x, y in [x0, x1] × [y0, y1].
    void floor(int z, const std::string& name, int x0 = 0, int x1 = 15, int y0 = 0, int y1 = 15);
    std::string nameAt(int x, int y, int z) { return world->getBlockAt(x, y, z)->name; }
    // The messages sent of one type, in order.
    std::vector<Bytes> sentOfType(Player::MessageType type);

    TempDir dir;
    std::unique_ptr<PlayerWorld> world;
    std::shared_ptr<Player> player;
};

// The eye point of a player standing 0.01 above a floor whose top is at z.
inline double standingEye(double floorTop) { return floorTop + 2.26; }

}  // namespace test
