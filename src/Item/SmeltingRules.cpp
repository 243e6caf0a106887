/*
 * Keeps the smelting rules in registration order and answers each query with the first rule that
 * accepts the stack. Basic rules match one fixed input. The ore and dust rules build an ingot name
 * from the stack's block or item name and accept only when that ingot item is registered.
 */
#include "Item/SmeltingRules.h"

#include "Block/Block.h"
#include "Core/Log.h"
#include "Item/Item.h"
#include "Item/ItemRegistry.h"
#include "Item/RuleStacks.h"

namespace {

// "main:ironDust" gives "main:ironIngot".
std::string ingotNameForDust(const std::string& dustName) {
    // Cuts off the four letters of "Dust"; both callers check the suffix first.
    return dustName.substr(0, dustName.size() - 4) + "Ingot";
}

}  // namespace

BasicSmeltingRule::BasicSmeltingRule(ItemStack input, ItemStack output)
    : input(std::move(input)), output(std::move(output)) {
    if (this->input.getCount() != 1) {
        crash("BasicSmeltingRule created with an input stack bigger than 1! Currently unsupported!");
    }
}

bool BasicSmeltingRule::canSmelt(const ItemStack& stack) const {
    return !stack.isEmpty() && input.getItem()->canMerge(input, stack);
}

ItemStack BasicSmeltingRule::getSmeltingResult(const ItemStack&) const { return output; }

Item* OreSmeltingRule::getIngotFor(const std::string& blockName) {
    // Guards the subtraction below from wrapping around for names shorter than "Ore".
    if (blockName.size() < 3) return nullptr;
    return itemRegistry.getItemByName(blockName.substr(0, blockName.size() - 3) + "Ingot");
}

bool OreSmeltingRule::canSmelt(const ItemStack& stack) const {
    const Block* block = carriedBlock(stack);
    return block != nullptr && block->isSuffixed("Ore") && getIngotFor(block->name) != nullptr;
}

ItemStack OreSmeltingRule::getSmeltingResult(const ItemStack& stack) const {
    const Block* block = carriedBlock(stack);
    // Checks again rather than relying on canSmelt, so a stack that is not a smeltable ore gives
    // an empty stack.
    Item* ingot = block != nullptr ? getIngotFor(block->name) : nullptr;
    return ingot != nullptr ? ItemStack(*ingot, 1) : ItemStack();
}

bool DustSmeltingRule::canSmelt(const ItemStack& stack) const {
    if (stack.isEmpty()) return false;
    const std::string& name = stack.getItem()->name;
    // At least five characters means something comes before "Dust". So "main:ironDust" looks up
    // "main:ironIngot", while a bare "Dust" is refused.
    return name.size() >= 5 && nameEndsWith(name, "Dust") && itemRegistry.getItemByName(ingotNameForDust(name)) != nullptr;
}

ItemStack DustSmeltingRule::getSmeltingResult(const ItemStack& stack) const {
    // Checking again makes sure the lookup below is non-null before it is dereferenced.
    if (!canSmelt(stack)) return ItemStack();
    return ItemStack(*itemRegistry.getItemByName(ingotNameForDust(stack.getItem()->name)), 1);
}

void SmeltingRuleRegistry::registerRule(SmeltingRule* rule) { rules.emplace_back(rule); }

void SmeltingRuleRegistry::registerBasicRule(ItemStack input, ItemStack output) {
    registerRule(new BasicSmeltingRule(std::move(input), std::move(output)));
}

void SmeltingRuleRegistry::registerAllRules() {
    // A second call adds nothing, so rules are never doubled.
    if (!rules.empty()) return;
    // The ore rule comes first. "main:stoneIronOre" is tried as "main:stoneIronIngot", and only
    // when no such item is registered does the basic rule below give "main:ironIngot".
    registerRule(new OreSmeltingRule());
    registerRule(new DustSmeltingRule());
    registerBasicRule(ruleBlockStack("main:stoneIronOre"), ruleItemStack("main:ironIngot"));
    registerBasicRule(ruleBlockStack("main:planks"), ruleItemStack("main:charcoal", 2));
    registerBasicRule(ruleBlockStack("main:sand"), ruleBlockStack("main:glass"));
}

bool SmeltingRuleRegistry::canSmelt(const ItemStack& stack) const {
    for (const auto& rule : rules) {
        if (rule->canSmelt(stack)) return true;
    }
    return false;
}

ItemStack SmeltingRuleRegistry::getSmeltingResult(const ItemStack& stack) const {
    // Registration order decides when several rules accept the same stack.
    for (const auto& rule : rules) {
        if (rule->canSmelt(stack)) return rule->getSmeltingResult(stack);
    }
    return ItemStack();
}

void SmeltingRuleRegistry::shutdown() { rules.clear(); }
