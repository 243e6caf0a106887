#pragma once
// Which stacks can be smelted and what one item of them turns into. The
// electric furnace and the pots ask the global registry. Ores and dusts with
// a matching ingot item smelt by their names, without a rule of their own.
#include <memory>
#include <string>
#include <vector>

#include "Item/ItemStack.h"

class Item;

class SmeltingRule {
public:
    virtual ~SmeltingRule() = default;
    virtual bool canSmelt(const ItemStack& stack) const = 0;
    // The result of smelting one item; only asked for a stack this rule can smelt.
    virtual ItemStack getSmeltingResult(const ItemStack& stack) const = 0;
};

// One input kind (for block items, one block) to a fixed output.
class BasicSmeltingRule : public SmeltingRule {
public:
    // The input must be a single item.
    BasicSmeltingRule(ItemStack input, ItemStack output);
    bool canSmelt(const ItemStack& stack) const override;
    ItemStack getSmeltingResult(const ItemStack& stack) const override;

    const ItemStack input;
    const ItemStack output;
};

// A block whose name ends with "Ore" to the ingot of the same name.
class OreSmeltingRule : public SmeltingRule {
public:
    // "main:copperOre" gives "main:copperIngot"; null when no such item exists.
    static Item* getIngotFor(const std::string& blockName);
    bool canSmelt(const ItemStack& stack) const override;
    ItemStack getSmeltingResult(const ItemStack& stack) const override;
};

// An item whose name ends with "Dust" to the ingot of the same name.
class DustSmeltingRule : public SmeltingRule {
public:
    bool canSmelt(const ItemStack& stack) const override;
    ItemStack getSmeltingResult(const ItemStack& stack) const override;
};

class SmeltingRuleRegistry {
public:
    // Takes ownership.
    void registerRule(SmeltingRule* rule);
    void registerBasicRule(ItemStack input, ItemStack output);
    // The game's rules. Needs the block and item registries filled.
    void registerAllRules();
    bool canSmelt(const ItemStack& stack) const;
    // The result of the first rule that can smelt the stack; empty for none.
    ItemStack getSmeltingResult(const ItemStack& stack) const;
    // Deletes every rule; called once at exit.
    void shutdown();

private:
    std::vector<std::unique_ptr<SmeltingRule>> rules;
};

extern SmeltingRuleRegistry smeltingRuleRegistry;
