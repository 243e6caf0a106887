#include "Machine/MachineStandIns.h"

#include "World/LocalWorld.h"

StandInMachine::StandInMachine(LocalWorld& world, int x, int y, int z, const uint8_t* data, uint64_t length)
    : Machine(world, x, y, z) {
    if (data == nullptr || length == 0) return;
    std::vector<CasingConnector> connectors;
    if (deserialize(data, length, connectors) == length) casingConnectors = std::move(connectors);
}

void StandInMachine::serializeState(Bytes& out) { serializeInto(out, casingConnectors); }

bool MEngineeringTable::canConnectElectricWire(int side) { return side == readMeta(); }
