#include "Machine/ElectricWalker.h"

#include "Block/Block.h"
#include "Machine/Machine.h"
#include "World/LocalWorld.h"

bool ElectricWalker::isWalkableBlock(int blockId) {
    if (blockId != lastId) {
        lastId = blockId;
        lastWalkable = world->getBlockById(blockId)->isSuffixed("Wire");
    }
    return lastWalkable;
}

void ElectricWalker::addEndpoint(int x, int y, int z, int side) {
    std::shared_ptr<Machine> machine = world->getMachine(x, y, z);
    if (auto* electric = dynamic_cast<IElectricMachine*>(machine.get())) {
        electricEndpoints.push_back({std::shared_ptr<IElectricMachine>(std::move(machine), electric), side});
    }
}

int ElectricWalker::drainEnergy(int, int amount) {
    int got = 0;
    for (const ElectricEndpoint& endpoint : electricEndpoints) {
        if (got >= amount) break;
        got += endpoint.machine->drainEnergy(endpoint.side, amount - got);
    }
    return got;
}
