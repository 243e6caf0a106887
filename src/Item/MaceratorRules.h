#pragma once
// What the macerator turns one item of its input into: ores give two dusts,
// ingots one dust, blocks with a grinding output twice that output. A rule
// answers the empty stack when it does not apply. Callers never pass the
// empty stack.
#include <memory>
#include <vector>

#include "Item/ItemStack.h"

class MaceratorRule {
public:
    virtual ~MaceratorRule() = default;
    virtual ItemStack getMaceratorOutput(const ItemStack& stack) const = 0;
};

// One input kind (for block items, one block) to a fixed output.
class BasicMaceratorRule : public MaceratorRule {
public:
    BasicMaceratorRule(ItemStack input, ItemStack output) : input(std::move(input)), output(std::move(output)) {}
    ItemStack getMaceratorOutput(const ItemStack& stack) const override;

    const ItemStack input;
    const ItemStack output;
};

// The stack's grinding output, twice.
class MaceratorGrindingRule : public MaceratorRule {
public:
    ItemStack getMaceratorOutput(const ItemStack& stack) const override;
};

// An ore block to two dusts of its metal: "main:tinOre" gives "main:tinDust",
// and the hard ores, whose names end with "OreX", likewise
// ("main:uraniumOreX" gives "main:uraniumDust").
class OreToDustMaceratorRule : public MaceratorRule {
public:
    ItemStack getMaceratorOutput(const ItemStack& stack) const override;
};

// An ingot to one dust of its metal.
class IngotToDustMaceratorRule : public MaceratorRule {
public:
    ItemStack getMaceratorOutput(const ItemStack& stack) const override;
};

class MaceratorRuleRegistry {
public:
    // Takes ownership.
    void registerRule(MaceratorRule* rule);
    void registerBasicRule(ItemStack input, ItemStack output);
    // The game's rules. Needs the block and item registries filled.
    void registerAllRules();
    // The first output that is not empty; the empty stack when no rule
    // applies, also for the empty stack.
    ItemStack getMaceratorOutput(const ItemStack& stack) const;
    // Deletes every rule; called once at exit.
    void shutdown();

private:
    std::vector<std::unique_ptr<MaceratorRule>> rules;
};

extern MaceratorRuleRegistry maceratorRuleRegistry;
