#include "BlockTestSupport.h"

#include <algorithm>

#include "Block/BlockRegistry.h"
#include "Controller/Controller.h"
#include "Core/Format.h"
#include "Item/ItemRegistry.h"
#include "Item/StatelessItem.h"
#include "World/Fluid.h"
#include "World/ItemEntity.h"
#include "TestContent.h"

namespace test {

TestBlockItem::TestBlockItem(std::string name) : StatefulItem(std::move(name)) { setMaxStackSize(256); }

std::string TestBlockItem::getDisplayName(const ItemStack& stack) const {
    const Block* block = blockOf(stack);
    return block != nullptr ? block->displayName : "?";
}

void TestBlockItem::onUse(LocalWorld& world, Player& player, ItemStack& stack, int x, int y, int z, int side) const {
    static constexpr int steps[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    if (side < 0 || side > 5) return;
    const int tx = x + steps[side][0], ty = y + steps[side][1], tz = z + steps[side][2];
    const Block* carried = blockOf(stack);
    if (carried == nullptr) return;
    bool blocked = false;
    world.forEachEntity([&](std::shared_ptr<Entity> entity) { blocked = blocked || entity->wouldCollideWith(tx, ty, tz); });
    if (blocked || !world.getBlockAt(tx, ty, tz)->canReplaceWithPlacedBlock()) return;
    uint8_t meta = 0;
    if (!carried->canPlace(world, player, tx, ty, tz, meta)) return;
    world.setBlockAt(tx, ty, tz, carried->name, meta, true);
    stack.shrink(1);
}

int TestCanister::pullFluid(ItemStack& stack, const std::string& fluid, int maximum) const {
    CapsuleState& state = writableState(stack);
    if (state.fluid != fluid) return 0;
    int taken = std::min(maximum, state.amount);
    state.amount -= taken;
    return taken;
}

int TestCanister::pushFluid(ItemStack& stack, const std::string& fluid, int maximum) const {
    CapsuleState& state = writableState(stack);
    if (!state.fluid.empty() && state.fluid != fluid) return 0;
    state.fluid = fluid;
    state.amount += maximum;
    return maximum;
}

ItemStack TestCanister::filled(const std::string& fluid, int amount) const {
    ItemStack stack(*itemRegistry.getItemByName(name), 1);
    writableState(stack) = CapsuleState{fluid, amount};
    return stack;
}

void registerGame() {
    static PerTest<bool> done;
    done.get([] {
        initAsync();
        fluidRegistry.registerAllFluids();
        blockRegistry.registerAllBlocks();
        std::vector<BlockAtlas::LoadingTask> tasks;
        blockRegistry.addLoadingTasks(tasks);
        itemRegistry.registerItem<TestBlockItem>("main:block");
        for (const char* name : {"main:stick", "main:wheat", "main:diamond", "main:coal", "main:screwdriver"}) {
            itemRegistry.registerItem<StatelessItem>(name, name);
        }
        itemRegistry.registerItem<TestCanister>("test:canister");
        return true;
    });
}

GameWorld::GameWorld(int x0, int y0, int z0, int x1, int y1, int z1,
                     std::function<void(TestLocalWorld&, Chunk&)> fill) {
    registerGame();
    holder = std::make_unique<WorldInTempDir>();
    if (fill) {
        TestLocalWorld* world = &holder->world;
        holder->world.fill = [world, fill](Chunk& chunk) { fill(*world, chunk); };
    }
    holder->world.loadCells(x0, y0, z0, x1, y1, z1);
}

GameWorld::~GameWorld() {
    thePlayer.reset();
    holder.reset();
}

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

bool GameWorld::place(int x, int y, int z, const std::string& name) {
    LocalWorld& world = holder->world;
    Player& p = thePlayer ? *thePlayer : player();
    const Block* block = blockRegistry.getBlockByName(name);
    uint8_t meta = 0;
    if (!world.getBlockAt(x, y, z)->canReplaceWithPlacedBlock()) return false;
    if (!block->canPlace(world, p, x, y, z, meta)) return false;
    return world.setBlockAt(x, y, z, name, meta, true);
}

std::string describe(const ItemStack& stack) {
    if (stack.isEmpty()) return "empty";
    std::string name = stack.getItem()->name;
    if (auto* blockItem = dynamic_cast<const TestBlockItem*>(stack.getItem())) {
        if (const Block* block = blockItem->blockOf(stack)) name = block->name;
    }
    return formatString("$+ $+", name, stack.getCount());
}

std::vector<std::string> GameWorld::takeDrops() {
    std::vector<std::pair<uint64_t, std::string>> found;
    holder->world.forEachEntity([&](std::shared_ptr<Entity> entity) {
        if (auto* item = dynamic_cast<ItemEntity*>(entity.get())) found.emplace_back(item->id, describe(item->stack));
    });
    std::sort(found.begin(), found.end());
    std::vector<std::string> drops;
    for (auto& [id, text] : found) {
        drops.push_back(text);
        holder->world.entities.erase(id);
    }
    return drops;
}

WindowLog::WindowLog(bool keepOpen) {
    setMachineWindowOpener([this, keepOpen](Player& player, const MachineWindowRequest& request) {
        entries.push_back({int(request.kind), request.controllerName, request.machine.get()});
        if (keepOpen) player.controller = std::make_unique<Controller>();
    });
}

WindowLog::~WindowLog() { setMachineWindowOpener(nullptr); }

ItemStack blockStack(const std::string& name, int count) {
    registerGame();
    return blockRegistry.getBlockByName(name)->toItemStack(count);
}

ItemStack screwdriver() { return ItemStack("main:screwdriver", 1); }

}  // namespace test
