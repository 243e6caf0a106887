/*
 * Moves one fluid from the neighbour on the input side, through a buffer, to the neighbour on the
 * opposite side. update() needs the switch on and one joule drawn from a neighbouring electric
 * machine. pump() runs the same two halves by hand without energy. Loading clamps capacity, buffer
 * and energy, and drops a fluid name that is not registered.
 */
#include "Machine/MPump.h"

#include "Machine/MachineState.h"
#include "Machine/Sides.h"
#include "World/Fluid.h"
#include "World/LocalWorld.h"

namespace {

// A saved capacity beyond this is taken as damage, not as a pump.
constexpr int32_t largestCapacity = 1 << 24;

}  // namespace

MPump::MPump(LocalWorld& world, int x, int y, int z, const uint8_t* data, uint64_t length) : Machine(world, x, y, z) {
    MachineStateReader(data, length).field(fluidName).field(capacity).field(buffered).field(switchedOn).field(energy);
    capacity = clampRead(capacity, 0, largestCapacity);
    // Clamped after capacity, so the buffer never exceeds the clamped capacity.
    buffered = clampRead(buffered, 0, capacity);
    energy = clampRead(energy, 0, 1);
    if (fluidRegistry.getFluidByName(fluidName) == nullptr) {
        fluidName.clear();
        buffered = 0;
    }
}

void MPump::serializeState(Bytes& out) { serializeInto(out, fluidName, capacity, buffered, switchedOn, energy); }

bool MPump::canConnectFluidPipe(int side) { return side == getInputSide() || side == getOutputSide(); }

bool MPump::canConnectElectricWire(int side) { return side == getElectricInputSide(); }

void MPump::setSwitch(bool on) {
    if (!removed) switchedOn = on;
}

bool MPump::pumpIn() {
    const int in = getInputSide();
    const glm::ivec3 n = sides::step(x, y, z, in);
    std::shared_ptr<IFluidMachine> source = IFluidMachine::at(world, n.x, n.y, n.z);
    if (!source) return false;
    std::string offered = source->getDefaultFluidToPull(sides::opposite(in));
    if (offered.empty()) return false;
    // The first offer fixes the fluid. Later offers of a different fluid are refused, even while
    // the buffer is empty.
    if (fluidName.empty()) fluidName = offered;
    if (offered != fluidName) return false;
    if (buffered >= capacity) return false;
    const int got = source->pullFluid(sides::opposite(in), fluidName, capacity - buffered);
    if (got <= 0) return false;
    buffered += got;
    return true;
}

bool MPump::pumpOut() {
    const int in = getInputSide();
    const glm::ivec3 n = sides::step(x, y, z, sides::opposite(in));
    std::shared_ptr<IFluidMachine> destination = IFluidMachine::at(world, n.x, n.y, n.z);
    if (!destination || fluidName.empty() || buffered <= 0) return false;
    // The push names the input side, which is the destination's face that touches this pump.
    const int accepted = destination->pushFluid(in, fluidName, buffered);
    if (accepted <= 0) return false;
    buffered -= accepted;
    return true;
}

bool MPump::pump() {
    if (removed) return false;
    // Both halves run, whatever the first did.
    const bool in = pumpIn();
    const bool out = pumpOut();
    return in || out;
}

void MPump::update() {
    if (!switchedOn) return;
    // Energy stays at 0 or 1: one joule is drawn only when none is stored.
    if (energy <= 0) {
        const bool horizontal = getInputSide() < 4;
        const glm::ivec3 cell = horizontal ? glm::ivec3(x, y, z - 1) : glm::ivec3(x, y + 1, z);
        std::shared_ptr<IElectricMachine> supply = IElectricMachine::at(world, cell.x, cell.y, cell.z);
        if (!supply) return;
        energy += supply->drainEnergy(horizontal ? sides::above : 2, 1);
    }
    if (energy == 1) {
        const bool in = pumpIn();
        const bool out = pumpOut();
        // The joule is spent only when fluid moved, so an idle pump keeps it for the next tick.
        if (in || out) energy = 0;
    }
}
