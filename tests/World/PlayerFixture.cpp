/*
 * Supplies the shared pieces of the player tests: test blocks, a pickaxe and a controller that
 * write what happens to them into one event log, plus a PlayerTest fixture that builds a fresh
 * world and player for each test. playerTestContent registers the blocks, items and controllers
 * through a static PerTest holder. SetUp calls it and then clears both event logs, so every test
 * starts with empty logs. TearDown empties the entity table and drops the player before closing
 * the world, then waits for the world to go idle before destroying it.
 */
#include "PlayerFixture.h"

#include "Block/BlockRegistry.h"
#include "Controller/ControllerRegistry.h"
#include "Core/Format.h"
#include "Core/Settings.h"
#include "Item/BasicItem.h"
#include "Item/ItemRegistry.h"
#include "Presentation/Material.h"
#include "TestContent.h"
#include "World/Chunk.h"

namespace test {

// A function-local static, so every test block, item and controller appends to the same log; tests
// clear it themselves.
std::vector<std::string>& playerEvents() {
    static std::vector<std::string> log;
    return log;
}

void SlabBlock::getCollisionBoxes(World&, int x, int y, int z, std::vector<BoundingBox<double>>& boxes) const {
    // Only the lower half of the cell: the box runs from z to z + 0.5, so a slab at z = 63 tops
    // out at 63.5.
    boxes.push_back({double(x), double(y), double(z), x + 1.0, y + 1.0, z + 0.5});
}

void LeverBlock::onInteract(LocalWorld&, Player&, int x, int y, int z, int side) const {
    // Logs lines such as "interact 8 4 66 side 3", the form the hostile-message test compares
    // against.
    playerEvents().push_back(formatString("interact $+ $+ $+ side $+", x, y, z, side));
}

TestPickaxe::TestPickaxe(std::string name) : StatelessItem(std::move(name), "Test pickaxe") { setMaxStackSize(1); }

bool TestPickaxe::canDig(const ItemStack&, Block& block) const {
    // Digs whatever the hand may dig, plus "test:stone", which is matched by its registered name.
    return block.canManuallyDig() || block.name == "test:stone";
}

float TestPickaxe::getPowerAgainst(const ItemStack&, Block&) const { return 4.0f; }

// Records the harvest before breaking the block, so the log order follows the call order.
void TestPickaxe::harvest(ItemStack&, LocalWorld& world, int x, int y, int z) const {
    playerEvents().push_back(formatString("pickaxe harvests $+ $+ $+", x, y, z));
    world.breakBlock(x, y, z);
}

// The destruction entry lets tests see when a player drops or replaces its controller.
TestController::~TestController() { playerEvents().push_back("controller destroyed"); }

void TestController::update() { playerEvents().push_back("controller update"); }

void TestController::dispatch(uint64_t callId, const std::string& name, const uint8_t* data, uint64_t length) {
    // Only the call id, the name and the argument length are logged: a call 77 named "main:cmd"
    // with two argument bytes logs "dispatch 77 main:cmd 2 bytes".
    playerEvents().push_back(formatString("dispatch $+ $+ $+ bytes", callId, name, length));
    (void)data;
}

void TestController::resolve(uint64_t callId, const uint8_t*, uint64_t length) {
    playerEvents().push_back(formatString("resolve $+ $+ bytes", callId, length));
}

void TestController::onConnect(std::shared_ptr<Machine> bound) {
    machine = std::move(bound);
    playerEvents().push_back(machine ? "connected to a machine" : "connected");
}

const PlayerTestContent& playerTestContent() {
    static PerTest<PlayerTestContent> content;
    return content.get([] {
        testBlocks();
        // The factory for the inventory name logs "inventory controller made" each time it runs,
        // so tests can count how many inventory windows were built.
        controllerRegistry.registerController("main:PlayerInventoryController", [](Player* player) {
            playerEvents().push_back("inventory controller made");
            return std::make_unique<TestController>(player);
        });
        controllerRegistry.registerController("main:TestController", [](Player* player) {
            return std::make_unique<TestController>(player);
        });
        // The references bind in PlayerTestContent's member order; the static_cast turns the
        // reference that setMaxStackSize returns back into BasicItem&.
        return PlayerTestContent{
            blockRegistry.registerBlock<DiggableBlock>("main:testSand", "Sand", 30.0f),
            blockRegistry.registerBlock<DiggableBlock>("main:testSoft", "Soft", 0.0f),
            blockRegistry.registerBlock<SlabBlock>("main:testSlab", "Slab", 5.0f),
            blockRegistry.registerBlock<UnbreakableBlock>("main:testBedrock", "Bedrock", 1.0f),
            blockRegistry.registerBlock<GhostBlock>("main:testGhost", "Ghost", 1.0f),
            blockRegistry.registerBlock<LeverBlock>("main:testLever", "Lever", 1.0f),
            itemRegistry.registerItem<TestPickaxe>("main:testPickaxe"),
            static_cast<BasicItem&>(itemRegistry.registerItem<BasicItem>("main:screwdriver", "Screwdriver", Material::screwdriver)
                                          .setMaxStackSize(1)),
        };
    });
}

void PlayerTest::SetUp() {
    // Content comes before clearing the logs, so each test starts with empty logs.
    playerTestContent();
    playerEvents().clear();
    events().clear();
    // 4 × 4 × 4 chunks around the player: enough for the 27 it waits for.
    settings.viewDistance = 2;
    world = std::make_unique<PlayerWorld>((dir.path() / "world").string());
    player = std::make_shared<Player>(*world, "main:player", world->allocEntityId(), "alice");
    player->permissions = ~uint64_t(0);
    world->entities[player->id] = player;
    // The eye sits above cell (8, 8) on a floor whose top is at 64: standingEye(64) = 66.26.
    player->position = {8.5, 8.5, standingEye(64)};
    retainAround();
}

void PlayerTest::TearDown() {
    world->entities.clear();
    player.reset();
    world->close();
    waitIdle(*world);
    world.reset();
}

void PlayerTest::put(int x, int y, int z, const std::string& name) {
    // An ASSERT inside a void helper ends only this helper, not the test; the message names the
    // block and the cell that failed.
    ASSERT_TRUE(world->setBlockAt(x, y, z, name, 0, false)) << name << " at " << x << " " << y << " " << z;
}

void PlayerTest::floor(int z, const std::string& name, int x0, int x1, int y0, int y1) {
    // Both bounds are inclusive: the defaults 0..15 cover 16 × 16 = 256 cells at height z.
    for (int x = x0; x <= x1; ++x) {
        for (int y = y0; y <= y1; ++y) put(x, y, z, name);
    }
}

std::vector<Bytes> PlayerTest::sentOfType(Player::MessageType type) {
    std::vector<Bytes> found;
    for (const Bytes& message : world->sent) {
        uint32_t t = 0;
        // A message counts only when its first four bytes read back as a type equal to type; the
        // check on 4 bytes keeps shorter messages out.
        if (deserialize(message.data(), message.size(), t) == 4 && t == uint32_t(type)) found.push_back(message);
    }
    return found;
}

}  // namespace test
