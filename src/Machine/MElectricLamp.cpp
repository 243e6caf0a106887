/*
 * Runs the lamp's tick. Lit ticks are consumed one per tick, and 1 J is drawn only once they reach
 * zero. The meta lit bit follows the count.
 */
#include "Machine/MElectricLamp.h"

#include <climits>

#include "Machine/MachineState.h"
#include "Machine/Sides.h"

MElectricLamp::MElectricLamp(LocalWorld& world, int x, int y, int z, const uint8_t* data, uint64_t length)
    : Machine(world, x, y, z) {
    MachineStateReader(data, length).field(litTicks);
    // Negative counts from a damaged file read as 0.
    litTicks = clampRead(litTicks, 0, INT_MAX);
}

void MElectricLamp::serializeState(Bytes& out) { serializeInto(out, litTicks); }

bool MElectricLamp::canConnectElectricWire(int side) { return side == sides::below || side == sides::above; }

void MElectricLamp::update() {
    if (litTicks == 0) {
        // A neighbour that is not ready leaves the lamp (and its meta) alone
        // for this tick.
        std::shared_ptr<IElectricMachine> below = IElectricMachine::at(world, x, y, z - 1);
        if (!below) return;
        // One joule gives 20 ticks. The same tick decrements it, so the lamp stays lit for 20
        // ticks in all.
        litTicks += ticksPerJoule * below->drainEnergy(sides::above, 1);
        if (litTicks == 0) {
            std::shared_ptr<IElectricMachine> above = IElectricMachine::at(world, x, y, z + 1);
            if (!above) return;
            litTicks += ticksPerJoule * above->drainEnergy(sides::below, 1);
        }
    }
    const uint8_t meta = readMeta();
    // Bit 3 is cleared first and set again only while lit. The colour bits pass through unchanged.
    uint8_t newMeta = meta & uint8_t(~8);
    if (litTicks > 0) {
        --litTicks;
        newMeta |= 8;
    }
    if (newMeta != meta) writeMeta(newMeta);
}
