#include "Machine/MCombustionGenerator.h"

#include "Machine/Amounts.h"
#include "Machine/FluidNames.h"
#include "Machine/ItemSides.h"
#include "Machine/MachineState.h"
#include "Machine/Sides.h"

MCombustionGenerator::MCombustionGenerator(LocalWorld& world, int x, int y, int z, const uint8_t* data,
                                           uint64_t length)
    : InventoryMachine(world, x, y, z, 2) {
    MachineStateReader(data, length).slots(slots).field(switchedOn).field(petrol).field(storedEnergy);
    petrol = clampRead(petrol, 0, petrolCapacity);
    storedEnergy = clampRead(storedEnergy, 0, burnLimit + energyPerTick);
}

void MCombustionGenerator::serializeState(Bytes& out) { serializeInto(out, slots, switchedOn, petrol, storedEnergy); }

void MCombustionGenerator::setSwitch(bool on) {
    if (!removed) switchedOn = on;
}

bool MCombustionGenerator::canConnectFluidPipe(int side) { return side == sides::above; }

int MCombustionGenerator::pushFluid(int side, std::string fluid, int amount) {
    if (removed || side != sides::above || fluid != fluids::petrol) return 0;
    return putIntoStore(petrol, petrolCapacity, amount);
}

bool MCombustionGenerator::canConnectElectricWire(int side) { return side == getOutputSide(); }

int MCombustionGenerator::drainEnergy(int side, int amount) {
    if (removed || side != getOutputSide()) return 0;
    return takeFromStore(storedEnergy, amount);
}

void MCombustionGenerator::update() {
    if (const IFluidContainingItem* container = fluidItemOf(petrolSlot())) {
        petrol += container->pullFluid(petrolSlot(), fluids::petrol, petrolCapacity - petrol);
    }
    const uint8_t meta = readMeta();
    uint8_t newMeta = meta & 3;
    if (switchedOn && petrol >= petrolPerTick && storedEnergy <= burnLimit) {
        petrol -= petrolPerTick;
        storedEnergy += energyPerTick;
        newMeta |= 4;
    }
    if (newMeta != meta) writeMeta(newMeta);
    if (const IEnergyContainingItem* item = energyItemOf(rechargeSlot())) {
        storedEnergy -= item->pushEnergy(rechargeSlot(), storedEnergy);
    }
}
