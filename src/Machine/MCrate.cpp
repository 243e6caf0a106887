/*
 * Loads and saves the crate's slots. The crate has no tick behaviour beyond InventoryMachine.
 */
#include "Machine/MCrate.h"

#include "Machine/MachineState.h"

MCrate::MCrate(LocalWorld& world, int x, int y, int z, const uint8_t* data, uint64_t length)
    : InventoryMachine(world, x, y, z, numSlots) {
    MachineStateReader(data, length).slots(slots);
}

void MCrate::serializeState(Bytes& out) { serializeInto(out, slots); }
