#include "Machine/Machine.h"

#include "Machine/IElectricMachine.h"
#include "Machine/IFluidMachine.h"
#include "Machine/Sides.h"
#include "World/LocalWorld.h"

namespace {

// The first connector of a kind, null when there is none.
const Machine::CasingConnector* findConnector(const std::vector<Machine::CasingConnector>& list, uint8_t type) {
    for (const Machine::CasingConnector& c : list) {
        if (c.type == type) return &c;
    }
    return nullptr;
}

}  // namespace

bool Machine::getCasingConnector(CasingConnectorType type, int& outX, int& outY, int& outZ, int& side,
                                 bool& valid) const {
    const CasingConnector* c = findConnector(casingConnectors, uint8_t(type));
    if (c == nullptr) return false;
    const glm::ivec3 casing(x + c->dx, y + c->dy, z + c->dz);
    const uint8_t m = world.getBlockMeta(casing.x, casing.y, casing.z);
    if ((m & 15) != uint8_t(type)) {
        valid = false;
        return true;
    }
    // The connector faces out of the casing towards side s; a side of 6 or
    // more (never written by the casing) leaves the casing cell itself.
    const int s = m >> 4;
    const glm::ivec3 outside = sides::step(casing.x, casing.y, casing.z, s);
    outX = outside.x;
    outY = outside.y;
    outZ = outside.z;
    side = s ^ 1;
    valid = true;
    return true;
}

std::shared_ptr<IElectricMachine> Machine::getCasingEnergyInput(int& side) const {
    int nx = 0, ny = 0, nz = 0, s = 0;
    bool valid = false;
    if (!getCasingConnector(CasingConnectorType::EnergyInput, nx, ny, nz, s, valid)) {
        return IElectricMachine::getDummy();
    }
    if (!valid) return nullptr;
    side = s;
    return IElectricMachine::at(world, nx, ny, nz);
}

uint8_t Machine::readMeta() const { return world.getBlockMeta(x, y, z); }

void Machine::writeMeta(uint8_t meta) { world.setBlockMeta(x, y, z, meta, false); }

void Machine::findSides() {
    // Not in the constructor: the machine's own class is only complete once
    // it has been made.
    electric = dynamic_cast<IElectricMachine*>(this);
    fluid = dynamic_cast<IFluidMachine*>(this);
    sidesFound = true;
}

IElectricMachine* Machine::electricSide() {
    if (!sidesFound) findSides();
    return electric;
}

IFluidMachine* Machine::fluidSide() {
    if (!sidesFound) findSides();
    return fluid;
}
