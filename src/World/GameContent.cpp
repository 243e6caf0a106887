#include "World/GameContent.h"

#include "Block/BlockRegistry.h"
#include "Controller/ControllerRegistry.h"
#include "Item/FuelRules.h"
#include "Item/ItemRecipeRegistry.h"
#include "Item/ItemRegistry.h"
#include "Item/MaceratorRules.h"
#include "Item/SmeltingRules.h"
#include "Machine/MChemicalReactor.h"
#include "World/EntityRegistry.h"
#include "World/Fluid.h"

void registerGameContent() {
    // Blocks name their fluids, the item table refers to blocks, recipes and
    // rules to items.
    fluidRegistry.registerAllFluids();
    blockRegistry.registerAllBlocks();
    itemRegistry.registerAllItems();
    entityRegistry.registerAllEntities();
    controllerRegistry.registerAllControllers();
    itemRecipeRegistry.registerAllRecipies();
    fuelRuleRegistry.registerAllRules();
    smeltingRuleRegistry.registerAllRules();
    MChemicalReactor::initRecipies();
    maceratorRuleRegistry.registerAllRules();
}

void shutdownGameContent() {
    // Recipes and rules hold stacks, which need their kinds; item kinds may
    // refer to blocks, blocks to fluids.
    maceratorRuleRegistry.shutdown();
    MChemicalReactor::shutdownRecipies();
    smeltingRuleRegistry.shutdown();
    fuelRuleRegistry.shutdown();
    itemRecipeRegistry.shutdown();
    entityRegistry.shutdown();
    itemRegistry.shutdown();
    blockRegistry.shutdown();
    fluidRegistry.shutdown();
}
