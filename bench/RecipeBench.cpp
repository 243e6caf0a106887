// Crafting and processing lookups as windows make them: the recipe search a
// recipe book runs on every typed letter, the check of every recipe against a
// full player inventory, and the rule lookups of a machine window's slots.
#include <string>
#include <vector>

#include "Bench.h"
#include "Block/Block.h"
#include "Block/BlockRegistry.h"
#include "Core/WorkerPool.h"
#include "Item/FuelRules.h"
#include "Item/IInventory.h"
#include "Item/ItemRecipeRegistry.h"
#include "Item/ItemRegistry.h"
#include "Item/MaceratorRules.h"
#include "Item/SmeltingRules.h"
#include "World/Fluid.h"
#include "World/GameContent.h"

namespace {

// An inventory over a plain vector that accepts any stack in any slot. It is passed as both source
// and destination when recipes are checked.
class Slots : public IInventory {
   public:
    int getNumSlots() const override { return int(stacks.size()); }
    ItemStack getStackInSlot(int slot) const override { return stacks[size_t(slot)]; }
    void setStackInSlot(int slot, ItemStack stack) override { stacks[size_t(slot)] = std::move(stack); }
    bool isAllowedStackInSlot(int, const ItemStack&) const override { return true; }
    std::vector<ItemStack> stacks;
};

}  // namespace

KB_BENCH(recipes) {
    initAsync();
    GameContent content;
    // A player's 50 slots, all taken: the worst case of the output test.
    Slots player;
    const std::vector<Item*>& kinds = itemRegistry.allItems();
    for (int i = 0; i < 50; ++i) {
        // Index 0 of allItems is skipped: slot i takes item 1 + i mod (n − 1), so with 10 items
        // slot 9 wraps back to item 1.
        Item* kind = kinds[1 + size_t(i) % (kinds.size() - 1)];
        // Items whose maximum stack size is 1 get one; all others get 100.
        player.stacks.emplace_back(*kind, kind->getMaxStackSize() == 1 ? 1 : 100);
    }
    constexpr int rounds = 2000;
    int makeable = 0;
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        for (unsigned id = 0; id < itemRecipeRegistry.size(); ++id) {
            // Each true answer adds 1, and the sum goes to keep so the checks are not optimised
            // away.
            makeable += itemRecipeRegistry.getRecipeByID(id)->canBeMade(player, player);
        }
    }
    bench::keep(makeable);
    // Time per round, that is per pass over every recipe.
    bench::report("recipe_check_all_60_against_50_slots_us", bench::secondsSince(start) * 1e6 / rounds);

    // Growing prefixes as a user types them, plus the empty query and an unrelated one.
    const std::vector<std::string> queries = {"", "i", "ir", "iro", "iron", "Iron Ingot", "zzz"};
    size_t found = 0;
    start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        for (const std::string& query : queries)
            found += itemRecipeRegistry.search(ItemRecipe::Level::EngineeringTable, query).size();
    }
    bench::keep(found);
    // Divided by rounds times the seven queries, so the figure is for one search.
    bench::report("recipe_search_level_2_us", bench::secondsSince(start) * 1e6 / (rounds * double(queries.size())));
}

KB_BENCH(processing_rules) {
    initAsync();
    GameContent content;
    std::vector<ItemStack> stacks;
    for (Item* kind : itemRegistry.allItems()) {
        // Every registered item except "main:block" gets a stack of one; the named blocks are
        // added below through their own toItemStack.
        if (kind->name != "main:block") stacks.emplace_back(*kind, 1);
    }
    for (const char* name : {"main:copperOre", "main:coalOre", "main:diamondOreX", "main:uraniumOreX", "main:oakLog",
                             "main:planks", "main:sand", "main:stone"}) {
        stacks.push_back(blockRegistry.getBlockByName(name)->toItemStack(1));
    }
    constexpr int rounds = 2000;
    size_t hits = 0;
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        for (const ItemStack& stack : stacks) {
            // Each stack makes three lookups, and hits counts those that found a fuel amount, a
            // smelting result or a macerator output.
            hits += fuelRuleRegistry.getFuelAmount(stack) != 0;
            hits += !smeltingRuleRegistry.getSmeltingResult(stack).isEmpty();
            hits += !maceratorRuleRegistry.getMaceratorOutput(stack).isEmpty();
        }
    }
    bench::keep(hits);
    // The nanoseconds per stack cover all three lookups together.
    bench::report("rule_lookups_per_stack_ns", bench::secondsSince(start) * 1e9 / (rounds * double(stacks.size())));
}
