/*
 * Provides the furnace's window name and verb, and takes smelting results from the smelting rule
 * registry.
 */
#include "Machine/MElectricFurnace.h"

#include "Item/SmeltingRules.h"

const std::string MElectricFurnace::displayName = "Electric furnace";
const std::string MElectricFurnace::verb = "Smelts";

ItemStack MElectricFurnace::getOutputItemS(const ItemStack& input) {
    return smeltingRuleRegistry.getSmeltingResult(input);
}
