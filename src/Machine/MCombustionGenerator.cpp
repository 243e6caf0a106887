/*
 * Runs the combustion generator's tick on top of FluidFedGenerator. The order is: refill petrol
 * from the slot container, burn if allowed, show the burning state, then charge the recharge-slot
 * item.
 */
#include "Machine/MCombustionGenerator.h"

#include "Machine/FluidNames.h"
#include "Machine/MachineState.h"

MCombustionGenerator::MCombustionGenerator(LocalWorld& world, int x, int y, int z, const uint8_t* data,
                                           uint64_t length)
    : FluidFedGenerator(world, x, y, z, 2, fluids::petrol, petrolCapacity) {
    MachineStateReader(data, length).slots(slots).field(switchedOn).field(fluidLevel).field(storedEnergy);
    fluidLevel = clampRead(fluidLevel, 0, petrolCapacity);
    // The upper clamp is the most a tick can reach. Burning at exactly 930 J stored gives 1000 J.
    storedEnergy = clampRead(storedEnergy, 0, burnLimit + energyPerTick);
}

void MCombustionGenerator::serializeState(Bytes& out) {
    serializeInto(out, slots, switchedOn, fluidLevel, storedEnergy);
}

void MCombustionGenerator::setSwitch(bool on) {
    if (!removed) switchedOn = on;
}

void MCombustionGenerator::update() {
    fillFrom(petrolSlot());
    // Burning needs a full 5 ml. With 4 ml left, or with 931 J stored, nothing burns this tick.
    const bool burning = switchedOn && fluidLevel >= petrolPerTick && storedEnergy <= burnLimit;
    if (burning) {
        fluidLevel -= petrolPerTick;
        storedEnergy += energyPerTick;
    }
    showWorking(burning);
    rechargeInto(rechargeSlot());
}
