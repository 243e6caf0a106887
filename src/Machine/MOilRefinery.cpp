/*
 * Runs the oil refinery each tick. It fills its energy buffer from a battery and its oil tank from
 * a container. If switched on, it then draws energy from the machine below and refines one step,
 * and finally empties petrol into a container in its petrol slot. Pipes push oil in on the input
 * face and pull petrol from the opposite face. Loading clamps both tanks and the buffer to their
 * capacities.
 */
#include "Machine/MOilRefinery.h"

#include "Machine/Amounts.h"
#include "Machine/FluidNames.h"
#include "Machine/ItemSides.h"
#include "Machine/MachineState.h"
#include "Machine/Sides.h"

MOilRefinery::MOilRefinery(LocalWorld& world, int x, int y, int z, const uint8_t* data, uint64_t length)
    : InventoryMachine(world, x, y, z, 3) {
    MachineStateReader(data, length).slots(slots).field(switchedOn).field(oil).field(petrol).field(storedEnergy);
    oil = clampRead(oil, 0, tankCapacity);
    petrol = clampRead(petrol, 0, tankCapacity);
    storedEnergy = clampRead(storedEnergy, 0, energyCapacity);
}

void MOilRefinery::serializeState(Bytes& out) { serializeInto(out, slots, switchedOn, oil, petrol, storedEnergy); }

void MOilRefinery::setSwitch(bool on) {
    if (!removed) switchedOn = on;
}

// Matches both the input face and its opposite, since side | 1 is the same for the two faces of a
// pair; for example, 2 and 3 both give 3.
bool MOilRefinery::canConnectFluidPipe(int side) { return (side | 1) == (getInputSide() | 1); }

std::string MOilRefinery::getDefaultFluidToPull(int side) { return side == getOutputSide() ? fluids::petrol : ""; }

int MOilRefinery::pullFluid(int side, std::string fluid, int amount) {
    if (removed || side != getOutputSide() || fluid != fluids::petrol) return 0;
    return takeFromStore(petrol, amount);
}

int MOilRefinery::pushFluid(int side, std::string fluid, int amount) {
    if (removed || side != getInputSide() || fluid != fluids::oil) return 0;
    return putIntoStore(oil, tankCapacity, amount);
}

bool MOilRefinery::canConnectElectricWire(int side) { return side == sides::below; }

void MOilRefinery::refine() {
    // Room for petrol is checked against tankCapacity - petrolPerStep. With 19990 ml stored the
    // step is refused, not partly filled.
    if (storedEnergy < energyPerStep || oil < oilPerStep || petrol > tankCapacity - petrolPerStep) return;
    storedEnergy -= energyPerStep;
    oil -= oilPerStep;
    petrol += petrolPerStep;
}

void MOilRefinery::update() {
    if (storedEnergy < energyCapacity) {
        if (const IEnergyContainingItem* battery = energyItemOf(rechargeSlot())) {
            storedEnergy += battery->pullEnergy(rechargeSlot(), energyCapacity - storedEnergy);
        }
    }
    if (oil < tankCapacity) {
        if (const IFluidContainingItem* container = fluidItemOf(oilInputSlot())) {
            oil += container->pullFluid(oilInputSlot(), fluids::oil, tankCapacity - oil);
        }
    }
    if (switchedOn) {
        if (storedEnergy < energyCapacity) {
            std::shared_ptr<IElectricMachine> supply = IElectricMachine::at(world, x, y, z - 1);
            // Not ready: the petrol slot waits for the next tick too.
            if (!supply) return;
            storedEnergy += supply->drainEnergy(sides::above, energyCapacity - storedEnergy);
        }
        refine();
    }
    if (petrol <= 0) return;
    if (const IFluidContainingItem* container = fluidItemOf(petrolOutputSlot())) {
        // Only the amount the container reports as accepted leaves the tank.
        petrol -= container->pushFluid(petrolOutputSlot(), fluids::petrol, petrol);
    }
}
