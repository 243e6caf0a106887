/*
 * Fits the generic walk to copper wires: it marks which block ids are walkable, keeps the electric
 * machines at the ends and shares each drain among them.
 */
#include "Machine/ElectricWalker.h"

#include "Block/Block.h"
#include "Machine/Machine.h"
#include "World/LocalWorld.h"

bool ElectricWalker::isWalkableBlock(int blockId) {
    if (blockId < 0 || size_t(blockId) >= world->getBlockTable().size()) {
        return world->getBlockById(blockId)->isSuffixed("Wire");
    }
    if (walkable.empty()) walkable.resize(world->getBlockTable().size(), 0);
    uint8_t& known = walkable[size_t(blockId)];
    if (known == 0) known = world->getBlockById(blockId)->isSuffixed("Wire") ? 1 : 2;
    return known == 1;
}

void ElectricWalker::addEndpoint(int x, int y, int z, int side) {
    std::shared_ptr<Machine> machine = machineAt(x, y, z);
    if (auto* electric = machine ? machine->electricSide() : nullptr) {
        // The aliasing pointer shares ownership of the whole machine while pointing at its
        // electric side.
        electricEndpoints.push_back({std::shared_ptr<IElectricMachine>(std::move(machine), electric), side});
    }
}

int ElectricWalker::drainEnergy(int, int amount) {
    int got = 0;
    for (const ElectricEndpoint& endpoint : electricEndpoints) {
        if (got >= amount) break;
        // Each endpoint is asked only for the remainder. Of 100 J, a first endpoint giving 30
        // leaves 70 to ask of the next.
        got += endpoint.machine->drainEnergy(endpoint.side, amount - got);
    }
    return got;
}
