#include "Machine/MachineStandIns.h"

#include "World/LocalWorld.h"

StandInMachine::StandInMachine(LocalWorld& world, int x, int y, int z, const uint8_t* data, uint64_t length)
    : Machine(world, x, y, z) {
    // No bytes, as for a newly placed block, keeps the empty connector list.
    if (data == nullptr || length == 0) return;
    std::vector<CasingConnector> connectors;
    // The list is taken only when it uses every byte, so a short or overlong buffer leaves no
    // connectors rather than part of them.
    if (deserialize(data, length, connectors) == length) casingConnectors = std::move(connectors);
}

void StandInMachine::serializeState(Bytes& out) { serializeInto(out, casingConnectors); }

uint8_t StandInMachine::meta() const { return world.getBlockMeta(x, y, z); }

bool MAccumulator::canConnectElectricWire(int) { return true; }

bool MBarrel::canConnectFluidPipe(int side) { return side == 5; }

bool MCombustionGenerator::canConnectFluidPipe(int side) { return side == 5; }
// Only the low two bits of meta pick the wire side, so it is one of sides 0 to 3; for example,
// meta 6 joins side 2.
bool MCombustionGenerator::canConnectElectricWire(int side) { return side == (meta() & 3); }

bool MSteamGenerator::canConnectFluidPipe(int side) { return side == 5; }
bool MSteamGenerator::canConnectElectricWire(int side) { return side == (meta() & 3); }

bool MElectricLamp::canConnectElectricWire(int side) { return side == 4 || side == 5; }

bool MEngineeringTable::canConnectElectricWire(int side) { return side == meta(); }

// Pipes join on the meta side and its opposite; for example, meta 2 joins sides 2 and 3.
bool MOilRefinery::canConnectFluidPipe(int side) { return side == meta() || side == (meta() ^ 1); }
bool MOilRefinery::canConnectElectricWire(int side) { return side == 4; }

bool MPump::canConnectFluidPipe(int side) { return side == inputSide() || side == (inputSide() ^ 1); }
// With meta 3 the input side is (3+4)%6 = 1, so pipes join sides 1 and 0 and the wire joins side
// 4; inputs 4 and 5 move the wire to side 3.
bool MPump::canConnectElectricWire(int side) { return side == (inputSide() < 4 ? 4 : 3); }
