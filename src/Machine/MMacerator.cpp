/*
 * Names the macerator and looks up its output in the shared macerator rule registry.
 */
#include "Machine/MMacerator.h"

#include "Item/MaceratorRules.h"

const std::string MMacerator::displayName = "Macerator";
const std::string MMacerator::verb = "Macerates";

ItemStack MMacerator::getOutputItemS(const ItemStack& input) { return maceratorRuleRegistry.getMaceratorOutput(input); }
