/*
 * Runs the accumulator's tick and energy draining. update fills the store first from the
 * input-slot battery, then from the neighbour on the input side, and finally pushes what is stored
 * into the output-slot item.
 */
#include "Machine/MAccumulator.h"

#include "Machine/Amounts.h"
#include "Machine/ItemSides.h"
#include "Machine/MachineState.h"
#include "Machine/Sides.h"

MAccumulator::MAccumulator(LocalWorld& world, int x, int y, int z, const uint8_t* data, uint64_t length)
    : InventoryMachine(world, x, y, z, 2) {
    // Stored energy is clamped into 0..capacity after reading.
    MachineStateReader(data, length).slots(slots).field(energy);
    energy = clampRead(energy, 0, capacity);
}

void MAccumulator::serializeState(Bytes& out) { serializeInto(out, slots, energy); }

int MAccumulator::drainEnergy(int side, int amount) {
    // Every face except the input side can drain the store.
    if (removed || side == getInputSide()) return 0;
    return takeFromStore(energy, amount);
}

void MAccumulator::update() {
    if (energy < capacity) {
        if (const IEnergyContainingItem* battery = energyItemOf(inputSlot())) {
            // The battery is asked for the free room only. With energy 99000, it is asked for
            // 1000.
            energy += battery->pullEnergy(inputSlot(), capacity - energy);
        }
        if (energy < capacity) {
            const int side = getInputSide();
            const glm::ivec3 n = sides::step(x, y, z, side);
            std::shared_ptr<IElectricMachine> neighbour = IElectricMachine::at(world, n.x, n.y, n.z);
            // Not ready: the output slot waits for the next tick too.
            if (!neighbour) return;
            // The neighbour is drained through its face that touches this block, which is the
            // opposite of our input side.
            energy += neighbour->drainEnergy(sides::opposite(side), capacity - energy);
            if (energy <= 0) return;
        }
    }
    if (const IEnergyContainingItem* item = energyItemOf(outputSlot())) {
        energy -= item->pushEnergy(outputSlot(), energy);
    }
}
