#pragma once
// A fluid block standing in the world, seen as a fluid neighbour: it offers
// and gives its own fluid through its top face only (a pump must stand
// directly above a pool to drain it), and accepts nothing. It holds no amount
// of its own: the cell's level byte m means m + 1 ml.
#include <string>

#include "Machine/IFluidMachine.h"

class BlockFluidMachine final : public IFluidMachine {
public:
    BlockFluidMachine(LocalWorld& world, std::string fluidName, int x, int y, int z)
        : world(world), fluidName(std::move(fluidName)), x(x), y(y), z(z) {}

    bool canConnectFluidPipe(int) override { return false; }
    std::string getDefaultFluidToPull(int side) override;
    // Gives its own fluid whatever name is asked for (callers ask for the
    // offered one). Taking everything leaves air; taking less lowers the
    // level. Neighbours are told either way.
    int pullFluid(int side, std::string fluid, int amount) override;

private:
    LocalWorld& world;
    const std::string fluidName;
    const int x, y, z;
};
