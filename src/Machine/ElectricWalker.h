#pragma once
// A copper-wire network seen as one electric neighbour. Its cells are the
// blocks whose pure name ends with "Wire"; its endpoints are the electric
// machines the wires touch. Draining it drains the nearest endpoints first: a
// farther producer is asked only for what the nearer ones did not give. The
// asking machine is itself an endpoint of its own network; its face there
// gives nothing, so it never feeds itself.
#include <memory>
#include <vector>

#include "Machine/IElectricMachine.h"
#include "Machine/Walker.h"

class Block;

class ElectricWalker final : public Walker, public IElectricMachine {
public:
    // How far the networks of the game reach.
    static constexpr int networkReach = 64;

    struct ElectricEndpoint {
        std::shared_ptr<IElectricMachine> machine;
        int side;  // the machine's face towards the network
    };

    ElectricWalker(LocalWorld& world, int maxDistance) : Walker(world, maxDistance) {}

    bool canConnectElectricWire(int) override { return true; }
    // The side is not read: the request is shared out among the endpoints in
    // order of distance.
    int drainEnergy(int side, int amount) override;

    const std::vector<ElectricEndpoint>& getElectricEndpoints() const { return electricEndpoints; }

protected:
    bool isWalkableBlock(int blockId) override;
    // Keeps the cell's machine when it is an electric one; other cells are
    // left out.
    void addEndpoint(int x, int y, int z, int side) override;

private:
    std::vector<ElectricEndpoint> electricEndpoints;
    // Per world block id: 0 not asked yet, 1 a wire, 2 something else. The
    // walk meets the same few ids again and again.
    std::vector<uint8_t> walkable;
};
