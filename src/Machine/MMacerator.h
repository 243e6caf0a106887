#pragma once
// The macerator ("main:macerator"): grinds by the macerator rules, 30 J per
// tick, 300 progress per item.
#include <string>

#include "Machine/MItemProcessor.h"

class MMacerator final : public MItemProcessor {
public:
    using MItemProcessor::MItemProcessor;

    ItemStack getOutputItem(const ItemStack& input) const override { return getOutputItemS(input); }
    int getPowerUsage() const override { return 30; }
    int getCompletedProgress() const override { return 300; }

    // The same result without a machine, for windows and tool tips.
    static ItemStack getOutputItemS(const ItemStack& input);

    static const std::string displayName;
    static const std::string verb;
};
