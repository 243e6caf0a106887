#include "MachineTestSupport.h"

#include "Block/BlockRegistry.h"
#include "Core/Format.h"
#include "Item/Battery.h"
#include "Item/BlockItem.h"
#include "Item/Capsule.h"
#include "Item/FuelRules.h"
#include "Item/ItemRegistry.h"
#include "Item/SmeltingRules.h"
#include "Machine/MChemicalReactor.h"
#include "World/Chunk.h"
#include "World/Fluid.h"
#include "TestContent.h"
#include "World/GameContent.h"

namespace test {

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

MachineWorld::MachineWorld(int lo, int hi) {
    registerGame();
    holder = std::make_unique<WorldInTempDir>();
    holder->world.loadCells(lo, lo, lo, hi, hi, hi);
}

void MachineWorld::put(int x, int y, int z, const std::string& name, uint8_t meta) {
    holder->world.put(x, y, z, name, meta);
}

void MachineWorld::place(int x, int y, int z, const std::string& name, uint8_t meta) {
    holder->world.setBlockAt(x, y, z, name, meta, true);
}

void MachineWorld::saveMachineFile(int x, int y, int z, const Bytes& state) {
    holder->world.planner.write(LocalWorld::machineFileName(x & ~15, y & ~15, z & ~15, x, y, z), state);
}

Bytes MachineWorld::machineFile(int x, int y, int z) {
    Bytes content;
    holder->world.planner.read(LocalWorld::machineFileName(x & ~15, y & ~15, z & ~15, x, y, z),
                               holder->world.dataManager, content);
    return content;
}

ItemStack item(const std::string& name, int count) {
    registerGame();
    return ItemStack(name, count);
}

ItemStack blockStack(const std::string& name, int count) {
    registerGame();
    return blockRegistry.getBlockByName(name)->toItemStack(count);
}

ItemStack battery(int joules) {
    ItemStack stack = item("main:battery");
    dynamic_cast<const Battery*>(stack.getItem())->pushEnergy(stack, joules);
    return stack;
}

ItemStack capsule(const std::string& fluid, int amount, bool large) {
    ItemStack stack = item(large ? "main:capsuleLargeTin" : "main:capsuleSmallTin");
    if (!fluid.empty()) dynamic_cast<const Capsule*>(stack.getItem())->pushFluid(stack, fluid, amount);
    return stack;
}

int batteryCharge(const ItemStack& stack) {
    auto* kind = dynamic_cast<const Battery*>(stack.getItem());
    return kind != nullptr ? kind->storedEnergy(stack) : -1;
}

int capsuleAmount(const ItemStack& stack) {
    auto* kind = dynamic_cast<const Capsule*>(stack.getItem());
    return kind != nullptr ? kind->amount(stack) : -1;
}

std::string describe(const ItemStack& stack) {
    if (stack.isEmpty()) return "empty";
    std::string name = stack.getItem()->name;
    if (auto* blockItem = dynamic_cast<const BlockItem*>(stack.getItem())) {
        if (const Block* block = blockItem->getBlockInStack(stack)) name = block->name;
    }
    return formatString("$+ $+", name, stack.getCount());
}

}  // namespace test
