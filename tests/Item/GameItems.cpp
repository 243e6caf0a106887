#include "GameItems.h"

#include <algorithm>

#include "Block/Block.h"
#include "Block/BlockRegistry.h"
#include "Core/Format.h"
#include "Core/WorkerPool.h"
#include "Item/FuelRules.h"
#include "Item/Item.h"
#include "Item/ItemRecipeRegistry.h"
#include "Item/ItemRegistry.h"
#include "Item/MaceratorRules.h"
#include "Item/RuleStacks.h"
#include "Item/SmeltingRules.h"
#include "World/Fluid.h"
#include "World/ItemEntity.h"
#include "TestContent.h"
#include "World/GameContent.h"

namespace test {

void registerGameTables() {
    static PerTest<bool> done;
    done.get([] {
        initAsync();
        registerGameContent();
        return true;
    });
}

ItemStack item(const std::string& name, int count) {
    registerGameTables();
    return ruleItemStack(name, count);
}

ItemStack block(const std::string& name, int count) {
    registerGameTables();
    return ruleBlockStack(name, count);
}

std::string describe(const ItemStack& stack) {
    if (stack.isEmpty()) return "empty";
    std::string name = stack.getItem()->name;
    if (const Block* carried = carriedBlock(stack)) name = carried->name;
    return formatString("$+ $+", name, stack.getCount());
}

std::vector<std::string> SlotInventory::describeSlots() const {
    std::vector<std::string> texts;
    for (const ItemStack& stack : slots) texts.push_back(describe(stack));
    return texts;
}

ItemWorld::ItemWorld() {
    registerGameTables();
    holder = std::make_unique<WorldInTempDir>();
    holder->world.loadCells(-32, -32, -32, 31, 31, 31);
}

ItemWorld::~ItemWorld() {
    thePlayer.reset();
    holder.reset();
}

Player& ItemWorld::player(ItemStack held) {
    if (!thePlayer) {
        thePlayer = std::make_shared<Player>(holder->world, "main:player", holder->world.allocEntityId(), "tester");
        thePlayer->position = glm::dvec3(1e6, 1e6, 1e6);
    }
    thePlayer->selectedSlot = 0;
    thePlayer->inventory[0] = std::move(held);
    return *thePlayer;
}

void ItemWorld::use(int x, int y, int z, int side) {
    Player& p = thePlayer ? *thePlayer : player();
    ItemStack& held = p.holdingStack();
    if (Item* kind = held.getItem()) kind->onUse(holder->world, p, held, x, y, z, side);
}

std::vector<std::string> ItemWorld::takeDrops() {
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

void ItemWorld::saveMachineFile(int x, int y, int z, const Bytes& state) {
    holder->world.planner.write(LocalWorld::machineFileName(x & ~15, y & ~15, z & ~15, x, y, z), state);
}

}  // namespace test
