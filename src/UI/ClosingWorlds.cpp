#include "UI/ClosingWorlds.h"

#include <algorithm>
#include <vector>

#include "Core/Log.h"
#include "World/World.h"

namespace {
std::vector<std::shared_ptr<World>> kept;
}  // namespace

void ClosingWorlds::keep(std::shared_ptr<World> world) {
    // The closing flag first: chunk loads still queued then skip their work.
    if (!world->closing.exchange(true)) {
        Log::info("Closing world...");
        world->close();
    }
    if (world->isBusy() && std::find(kept.begin(), kept.end(), world) == kept.end()) kept.push_back(std::move(world));
}

bool ClosingWorlds::anyBusy() {
    std::erase_if(kept, [](const std::shared_ptr<World>& world) { return !world->isBusy(); });
    return !kept.empty();
}
