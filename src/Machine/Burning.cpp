/*
 * Starts the next fuel item only once the current one has burnt out, taking exactly one item.
 */
#include "Machine/Burning.h"

#include "Item/FuelRules.h"
#include "Item/ItemStack.h"

void refuel(ItemStack& fuelSlot, uint32_t& fuelCurrent, uint32_t& fuelBatch) {
    if (fuelCurrent != 0 || fuelSlot.isEmpty() || !fuelRuleRegistry.isValidFuel(fuelSlot)) return;
    fuelCurrent = fuelBatch = fuelRuleRegistry.getFuelAmount(fuelSlot);
    fuelSlot.shrink(1);
}
