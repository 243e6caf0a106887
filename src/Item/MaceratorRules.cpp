/*
 * Implements the macerator rules and the registry that tries them in registration order. Each rule
 * returns the empty stack when it does not apply, and the registry returns the first answer that
 * is not empty, so earlier rules take precedence. The ore and ingot rules build the output name
 * from the input name and give nothing when that name is not registered.
 */
#include "Item/MaceratorRules.h"

#include <string>

#include "Block/Block.h"
#include "Item/Item.h"
#include "Item/ItemRegistry.h"
#include "Item/RuleStacks.h"

namespace {

ItemStack stackOf(const std::string& name, int count) {
    Item* item = itemRegistry.getItemByName(name);
    // An unregistered name gives the empty stack, so the rule simply does not apply.
    return item != nullptr ? ItemStack(*item, count) : ItemStack();
}

}  // namespace

ItemStack BasicMaceratorRule::getMaceratorOutput(const ItemStack& stack) const {
    // The given stack's kind decides whether it matches the rule's input; the fixed output does
    // not depend on the stack's count.
    if (stack.isEmpty() || !stack.getItem()->canMerge(stack, input)) return ItemStack();
    return output;
}

ItemStack MaceratorGrindingRule::getMaceratorOutput(const ItemStack& stack) const {
    if (stack.isEmpty()) return ItemStack();
    ItemStack output = stack.getItem()->getGrindingOutput(stack);
    // Doubling is capped at the output's maximum stack size: an output of 3 gives 6, and one of 40
    // with a maximum of 64 gives 64.
    if (!output.isEmpty()) output.setCount(std::min(output.getCount() * 2, output.getMaxStackSize()));
    return output;
}

ItemStack OreToDustMaceratorRule::getMaceratorOutput(const ItemStack& stack) const {
    const Block* block = carriedBlock(stack);
    if (block == nullptr) return ItemStack();
    // The ending test covers the hard ores too, which otherwise no rule
    // would turn into dust.
    size_t ending = 0;
    // Example: "main:tinOre" drops its last 3 characters to "main:tin", then gets "Dust" appended.
    if (block->isSuffixed("Ore")) {
        ending = 3;
    } else if (block->isSuffixed("OreX")) {
        ending = 4;
    } else {
        return ItemStack();
    }
    return stackOf(block->name.substr(0, block->name.size() - ending) + "Dust", 2);
}

ItemStack IngotToDustMaceratorRule::getMaceratorOutput(const ItemStack& stack) const {
    if (stack.isEmpty()) return ItemStack();
    const std::string& name = stack.getItem()->name;
    if (!nameEndsWith(name, "Ingot")) return ItemStack();
    // "Ingot" is 5 characters, so "main:tinIngot" becomes "main:tinDust".
    return stackOf(name.substr(0, name.size() - 5) + "Dust", 1);
}

void MaceratorRuleRegistry::registerRule(MaceratorRule* rule) { rules.emplace_back(rule); }

void MaceratorRuleRegistry::registerBasicRule(ItemStack input, ItemStack output) {
    registerRule(new BasicMaceratorRule(std::move(input), std::move(output)));
}

void MaceratorRuleRegistry::registerAllRules() {
    // A second call does nothing, so the rules are never added twice.
    if (!rules.empty()) return;
    registerRule(new MaceratorGrindingRule());
    registerRule(new OreToDustMaceratorRule());
    registerRule(new IngotToDustMaceratorRule());
    // This rule is reached only when the three general rules before it give the empty stack.
    registerBasicRule(ruleBlockStack("main:stoneIronOre"), ruleItemStack("main:ironDust", 2));
}

ItemStack MaceratorRuleRegistry::getMaceratorOutput(const ItemStack& stack) const {
    if (stack.isEmpty()) return ItemStack();
    for (const auto& rule : rules) {
        ItemStack output = rule->getMaceratorOutput(stack);
        if (!output.isEmpty()) return output;
    }
    return ItemStack();
}

void MaceratorRuleRegistry::shutdown() { rules.clear(); }
