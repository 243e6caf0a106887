#include "Core/Startup.h"

#include "Core/Format.h"
#include "Core/Log.h"
#include "Core/Settings.h"
#include "Core/Version.h"
#include "Core/WorkerPool.h"
#include "Block/BlockRegistry.h"
#include "World/Fluid.h"

void fillRegistries() {
    // Fluids, blocks, items, entities, controllers, then the recipe and rule
    // tables register here, in that order, as each of them exists.
    fluidRegistry.registerAllFluids();
    blockRegistry.registerAllBlocks();
}

void startCoreServices() {
    Log::init();
    Log::info(formatString("Build version: $+", Version::ofThisBuild));
    // The configuration comes before the pool: the pool's size is a setting.
    settings.load();
    initAsync();
    fillRegistries();
}
