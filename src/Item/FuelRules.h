#pragma once
// Which stacks burn, and for how many ticks one item of them burns. The pots
// and the steam generator take one item at a time from their fuel slot.
#include <memory>
#include <vector>

#include "Item/ItemStack.h"

class FuelRule {
public:
    virtual ~FuelRule() = default;
    virtual bool isValidFuel(const ItemStack& stack) const = 0;
    // Ticks one item burns; meaningful only for a stack this rule accepts.
    virtual unsigned int getFuelAmount(const ItemStack& stack) const = 0;
};

// Any block whose name ends with "Log": 80 ticks.
class LogFuelRule : public FuelRule {
public:
    bool isValidFuel(const ItemStack& stack) const override;
    unsigned int getFuelAmount(const ItemStack& stack) const override;
};

// One kind (for block items, one block) and its burning time.
class BasicFuelRule : public FuelRule {
public:
    BasicFuelRule(ItemStack fuel, unsigned int amount) : fuel(std::move(fuel)), amount(amount) {}
    bool isValidFuel(const ItemStack& stack) const override;
    unsigned int getFuelAmount(const ItemStack& stack) const override;

    const ItemStack fuel;
    const unsigned int amount;
};

class FuelRuleRegistry {
public:
    // Takes ownership.
    void registerRule(FuelRule* rule);
    void registerBasicFuel(ItemStack stack, unsigned int amount);
    // The game's rules. Needs the block and item registries filled.
    void registerAllRules();
    bool isValidFuel(const ItemStack& stack) const;
    // The largest amount among the rules that accept the stack; 0 for none.
    unsigned int getFuelAmount(const ItemStack& stack) const;
    // Deletes every rule; called once at exit.
    void shutdown();

private:
    std::vector<std::unique_ptr<FuelRule>> rules;
};

extern FuelRuleRegistry fuelRuleRegistry;
