/*
 * Test helpers that run game rules in a real LocalWorld stored in a temporary directory. Every
 * entry point first registers the game content. GameWorld owns the world holder and a player that
 * is made lazily. click, use and place create a default player when none exists. describe turns
 * stacks into "name count" text, which countIn and takeDrops use to compare and report items.
 */
#include "GameWorld.h"

#include <algorithm>

#include "Block/Block.h"
#include "Block/BlockRegistry.h"
#include "Core/Format.h"
#include "Core/WorkerPool.h"
#include "Item/Item.h"
#include "Item/RuleStacks.h"
#include "TestContent.h"
#include "World/GameContent.h"
#include "World/ItemEntity.h"
#include "World/LocalWorld.h"

namespace test {

// The registration, including the async setup and the block loading tasks, runs inside the lambda
// passed to a PerTest.
void registerGame() {
    static PerTest<bool> done;
    done.get([] {
        initAsync();
        registerGameContent();
        std::vector<BlockAtlas::LoadingTask> tasks;
        blockRegistry.addLoadingTasks(tasks);
        return true;
    });
}

ItemStack item(const std::string& name, int count) {
    registerGame();
    return ruleItemStack(name, count);
}

ItemStack blockStack(const std::string& name, int count) {
    registerGame();
    return ruleBlockStack(name, count);
}

// A stack that carries a block is named after the block, not the item: 64 of stone reads as
// "main:stone 64".
std::string describe(const ItemStack& stack) {
    if (stack.isEmpty()) return "empty";
    std::string name = stack.getItem()->name;
    if (const Block* carried = carriedBlock(stack)) name = carried->name;
    return formatString("$+ $+", name, stack.getCount());
}

// Sums the counts of the slots whose description equals the name joined with that slot's own
// count. For example, a slot describing itself as "main:coal 5" adds 5 when the name is main:coal.
int countIn(const IInventory& slots, const std::string& name) {
    int count = 0;
    for (int slot = 0; slot < slots.getNumSlots(); ++slot) {
        const ItemStack stack = slots.getStackInSlot(slot);
        if (!stack.isEmpty() && describe(stack) == formatString("$+ $+", name, stack.getCount())) {
            count += stack.getCount();
        }
    }
    return count;
}

GameWorld::GameWorld(int x0, int y0, int z0, int x1, int y1, int z1,
                     std::function<void(TestLocalWorld&, Chunk&)> fill) {
    registerGame();
    holder = std::make_unique<WorldInTempDir>();
    // The fill wrapper captures a raw pointer to the world, which lives as long as holder does. It
    // is installed before loadCells, so the loaded chunks get filled.
    if (fill) {
        TestLocalWorld* world = &holder->world;
        holder->world.fill = [world, fill](Chunk& chunk) { fill(*world, chunk); };
    }
    holder->world.loadCells(x0, y0, z0, x1, y1, z1);
}

// The player was built on holder->world, so it is released before the world.
GameWorld::~GameWorld() {
    thePlayer.reset();
    holder.reset();
}

// The first call creates the player at (1e6, 1e6, 1e6). Every call selects slot 0 and puts held
// there, so held becomes the player's holding stack.
Player& GameWorld::player(ItemStack held) {
    if (!thePlayer) {
        thePlayer = std::make_shared<Player>(holder->world, "main:player", holder->world.allocEntityId(), "tester");
        thePlayer->position = glm::dvec3(1e6, 1e6, 1e6);
    }
    thePlayer->selectedSlot = 0;
    thePlayer->inventory[0] = std::move(held);
    return *thePlayer;
}

void GameWorld::click(int x, int y, int z, int side) {
    Player& p = thePlayer ? *thePlayer : player();
    holder->world.getBlockAt(x, y, z)->onInteract(holder->world, p, x, y, z, side);
}

void GameWorld::use(int x, int y, int z, int side) {
    Player& p = thePlayer ? *thePlayer : player();
    ItemStack& held = p.holdingStack();
    // An empty hand with no item does nothing.
    if (Item* kind = held.getItem()) kind->onUse(holder->world, p, held, x, y, z, side);
}

bool GameWorld::place(int x, int y, int z, const std::string& name) {
    LocalWorld& world = holder->world;
    Player& p = thePlayer ? *thePlayer : player();
    const Block* block = blockRegistry.getBlockByName(name);
    uint8_t meta = 0;
    // Returns false without changing the world when the current block cannot be replaced or the
    // block refuses the spot. canPlace may set meta.
    if (!world.getBlockAt(x, y, z)->canReplaceWithPlacedBlock()) return false;
    if (!block->canPlace(world, p, x, y, z, meta)) return false;
    return world.setBlockAt(x, y, z, name, meta, true);
}

void GameWorld::setBlock(int x, int y, int z, const std::string& name, uint8_t meta) {
    holder->world.setBlockAt(x, y, z, name, meta, true);
}

void GameWorld::put(int x, int y, int z, const std::string& name, uint8_t meta) {
    holder->world.put(x, y, z, name, meta);
}

void GameWorld::saveMachineFile(int x, int y, int z, const Bytes& state) {
    // x & ~15 rounds down to the chunk corner: x = 17 gives 16, and x = -3 gives -16. The file is
    // written through the planner.
    holder->world.planner.write(LocalWorld::machineFileName(x & ~15, y & ~15, z & ~15, x, y, z), state);
}

Bytes GameWorld::machineFile(int x, int y, int z) {
    Bytes content;
    holder->world.planner.read(LocalWorld::machineFileName(x & ~15, y & ~15, z & ~15, x, y, z),
                               holder->world.dataManager, content);
    return content;
}

// Collects the item entities, sorts them by id and removes them only after the walk ends. The
// world is never changed mid-iteration, and a later call returns only the drops that appeared
// since.
std::vector<std::string> GameWorld::takeDrops() {
    std::vector<std::pair<uint64_t, std::string>> found;
    holder->world.forEachEntity([&](std::shared_ptr<Entity> entity) {
        if (auto* dropped = dynamic_cast<ItemEntity*>(entity.get())) found.emplace_back(dropped->id, describe(dropped->stack));
    });
    std::sort(found.begin(), found.end());
    std::vector<std::string> drops;
    for (auto& [id, text] : found) {
        drops.push_back(text);
        holder->world.entities.erase(id);
    }
    return drops;
}

}  // namespace test
