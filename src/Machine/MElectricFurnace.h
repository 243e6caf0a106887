#pragma once
// The electric furnace ("main:electricFurnace"): smelts by the smelting
// rules, 20 J per tick, 300 progress per item.
#include <string>

#include "Machine/MItemProcessor.h"

class MElectricFurnace final : public MItemProcessor {
public:
    using MItemProcessor::MItemProcessor;

    ItemStack getOutputItem(const ItemStack& input) const override { return getOutputItemS(input); }
    int getPowerUsage() const override { return 20; }
    int getCompletedProgress() const override { return 300; }

    // The same result without a machine, for windows and tool tips.
    static ItemStack getOutputItemS(const ItemStack& input);

    static const std::string displayName;
    static const std::string verb;
};
