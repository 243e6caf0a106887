#include "Core/Startup.h"

#include "Block/BlockRegistry.h"
#include "Core/Format.h"
#include "Core/Log.h"
#include "Core/Settings.h"
#include "Core/Version.h"
#include "Core/WorkerPool.h"
#include "Item/FuelRules.h"
#include "Item/ItemRecipeRegistry.h"
#include "Item/ItemRegistry.h"
#include "Item/MaceratorRules.h"
#include "Item/SmeltingRules.h"
#include "Machine/MChemicalReactor.h"
#include "World/EntityRegistry.h"
#include "World/Fluid.h"

void fillRegistries() {
    // Fixed order: blocks name their fluids, the item table refers to
    // blocks, recipes to items.
    fluidRegistry.registerAllFluids();
    blockRegistry.registerAllBlocks();
    itemRegistry.registerAllItems();
    entityRegistry.registerAllEntities();
    itemRecipeRegistry.registerAllRecipies();
    fuelRuleRegistry.registerAllRules();
    smeltingRuleRegistry.registerAllRules();
    MChemicalReactor::initRecipies();
    maceratorRuleRegistry.registerAllRules();
}

void startCoreServices() {
    Log::init();
    Log::info(formatString("Build version: $+", Version::ofThisBuild));
    // The configuration comes before the pool: the pool's size is a setting.
    settings.load();
    initAsync();
    fillRegistries();
}
