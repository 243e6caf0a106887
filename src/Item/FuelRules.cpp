/*
 * Holds the fuel rules in the registry's vector and answers fuel questions by asking every rule. A
 * stack is fuel when any rule accepts it. Its burn time is the largest amount among the accepting
 * rules, so overlapping rules never add up.
 */
#include "Item/FuelRules.h"

#include <algorithm>

#include "Block/Block.h"
#include "Item/Item.h"
#include "Item/RuleStacks.h"

bool LogFuelRule::isValidFuel(const ItemStack& stack) const {
    const Block* block = carriedBlock(stack);
    // A stack carrying no block is never log fuel.
    return block != nullptr && block->isSuffixed("Log");
}

unsigned int LogFuelRule::getFuelAmount(const ItemStack&) const { return 80; }

bool BasicFuelRule::isValidFuel(const ItemStack& stack) const {
    // The stored fuel's kind decides, so a block fuel matches only stacks of that same block.
    return !stack.isEmpty() && fuel.getItem()->canMerge(fuel, stack);
}

unsigned int BasicFuelRule::getFuelAmount(const ItemStack&) const { return amount; }

void FuelRuleRegistry::registerRule(FuelRule* rule) { rules.emplace_back(rule); }

void FuelRuleRegistry::registerBasicFuel(ItemStack stack, unsigned int amount) {
    registerRule(new BasicFuelRule(std::move(stack), amount));
}

void FuelRuleRegistry::registerAllRules() {
    // A repeated call returns once rules exist, so no rule is registered twice.
    if (!rules.empty()) return;
    registerRule(new LogFuelRule());
    registerBasicFuel(ruleBlockStack("main:planks"), 150);
    registerBasicFuel(ruleItemStack("main:stick"), 30);
    registerBasicFuel(ruleItemStack("main:charcoal"), 300);
    registerBasicFuel(ruleItemStack("main:coal"), 1200);
}

bool FuelRuleRegistry::isValidFuel(const ItemStack& stack) const {
    return std::any_of(rules.begin(), rules.end(), [&](const auto& rule) { return rule->isValidFuel(stack); });
}

unsigned int FuelRuleRegistry::getFuelAmount(const ItemStack& stack) const {
    unsigned int best = 0;
    for (const auto& rule : rules) {
        // A stack accepted by rules offering 80 and 150 ticks burns for 150.
        if (rule->isValidFuel(stack)) best = std::max(best, rule->getFuelAmount(stack));
    }
    return best;
}

void FuelRuleRegistry::shutdown() { rules.clear(); }
