/*
 * Presents a pipe network as one fluid machine by forwarding each request to the endpoints the
 * walk found, nearest first, through each endpoint's own face.
 */
#include "Machine/FluidWalker.h"

#include "Machine/Machine.h"
#include "World/LocalWorld.h"

void FluidWalker::addEndpoint(int x, int y, int z, int side) {
    std::shared_ptr<Machine> machine = machineAt(x, y, z);
    if (auto* fluid = machine ? machine->fluidSide() : nullptr) {
        // Shares ownership of the whole machine while pointing at its fluid side.
        fluidEndpoints.push_back({std::shared_ptr<IFluidMachine>(std::move(machine), fluid), side});
    }
}

std::string FluidWalker::getDefaultFluidToPull(int) {
    for (const FluidEndpoint& endpoint : fluidEndpoints) {
        std::string offered = endpoint.machine->getDefaultFluidToPull(endpoint.side);
        // The first endpoint with an offer decides, even when farther endpoints offer other
        // fluids.
        if (!offered.empty()) return offered;
    }
    return "";
}

int FluidWalker::pullFluid(int, std::string fluid, int amount) {
    int got = 0;
    for (const FluidEndpoint& endpoint : fluidEndpoints) {
        if (got >= amount) break;
        got += endpoint.machine->pullFluid(endpoint.side, fluid, amount - got);
    }
    return got;
}

int FluidWalker::pushFluid(int, std::string fluid, int amount) {
    int put = 0;
    for (const FluidEndpoint& endpoint : fluidEndpoints) {
        if (put >= amount) break;
        // Pushes fill nearer endpoints first, each asked only for what is still unplaced.
        put += endpoint.machine->pushFluid(endpoint.side, fluid, amount - put);
    }
    return put;
}
