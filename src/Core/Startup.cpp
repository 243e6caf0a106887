#include "Core/Startup.h"

#include "Core/Format.h"
#include "Core/Log.h"
#include "Core/Settings.h"
#include "Core/Version.h"
#include "Core/WorkerPool.h"

void startCoreServices() {
    Log::init();
    Log::info(formatString("Build version: $+", Version::ofThisBuild));
    // The configuration comes before the pool: the pool's size is a setting.
    settings.load();
    initAsync();
}
