#pragma once
// A fluid-pipe network seen as one fluid neighbour. Its cells are those of
// the block "main:fluidPipe" only; its endpoints are the fluid machines the
// pipes touch (a fluid block at a pipe's end is none). It offers the first
// fluid any endpoint offers, and pulls from and pushes into the nearest
// endpoints first.
#include <memory>
#include <string>
#include <vector>

#include "Machine/IFluidMachine.h"
#include "Machine/Walker.h"

class FluidWalker final : public Walker, public IFluidMachine {
public:
    static constexpr int networkReach = 64;
    static constexpr const char* pipeBlockName = "main:fluidPipe";

    struct FluidEndpoint {
        std::shared_ptr<IFluidMachine> machine;
        int side;  // the machine's face towards the network
    };

    // `pipeId`: the world's block id of the fluid pipe.
    FluidWalker(LocalWorld& world, int maxDistance, int pipeId) : Walker(world, maxDistance), pipeId(pipeId) {}

    bool canConnectFluidPipe(int) override { return true; }
    // The side arguments are not read: the endpoints are asked through their
    // own faces, in order of distance.
    std::string getDefaultFluidToPull(int side) override;
    int pullFluid(int side, std::string fluid, int amount) override;
    int pushFluid(int side, std::string fluid, int amount) override;

    const std::vector<FluidEndpoint>& getFluidEndpoints() const { return fluidEndpoints; }

protected:
    bool isWalkableBlock(int blockId) override { return blockId == pipeId; }
    void addEndpoint(int x, int y, int z, int side) override;

private:
    const int pipeId;
    std::vector<FluidEndpoint> fluidEndpoints;
};
