#include "Machine/MEngineeringTable.h"

#include <algorithm>
#include <memory>

#include "Item/IEnergyContainingItem.h"
#include "Item/ItemRecipe.h"
#include "Item/ItemRecipeRegistry.h"
#include "Item/RecipeStackList.h"
#include "Machine/ItemSides.h"
#include "Machine/MachineState.h"
#include "Machine/Sides.h"
#include "Machine/SlotRange.h"

MEngineeringTable::MEngineeringTable(LocalWorld& world, int x, int y, int z, const uint8_t* data, uint64_t length)
    : InventoryMachine(world, x, y, z, numSlots) {
    // Recipe inputs may hold more than a slot (two batteries): they are read
    // as a recipe's list, the output as a plain stack.
    RecipeStackList inputs;
    MachineStateReader(data, length)
        .slots(slots)
        .field(storedEnergy)
        .field(progress)
        .field(switchedOn)
        .field(inputs)
        .field(selectedOutput);
    selectedInputs = std::move(inputs.stacks);
    storedEnergy = clampRead(storedEnergy, 0, energyCapacity);
    progress = clampRead(progress, 0, ticksPerCrafting - 1);
    // A selection with an empty input is no recipe that was ever selected.
    if (std::any_of(selectedInputs.begin(), selectedInputs.end(), [](const ItemStack& s) { return s.isEmpty(); })) {
        selectedInputs.clear();
        selectedOutput = ItemStack();
    }
}

void MEngineeringTable::serializeState(Bytes& out) {
    serializeInto(out, slots, storedEnergy, progress, switchedOn, selectedInputs, selectedOutput);
}

bool MEngineeringTable::canConnectElectricWire(int side) { return side == readMeta(); }

void MEngineeringTable::setSwitch(bool on) { switchedOn = on; }

void MEngineeringTable::setRecipe(unsigned int id) {
    const ItemRecipe* recipe = itemRecipeRegistry.getRecipeByID(id);
    if (recipe == nullptr) return;
    progress = 0;
    selectedInputs = recipe->identity.inputs;
    selectedOutput = recipe->identity.output;
    // Wraps rather than overflows: only a change of the count matters.
    recipeUpdateCounter = int32_t(uint32_t(recipeUpdateCounter) + 1u);
}

bool MEngineeringTable::canMakeNext() {
    SlotRange inputs(*this, firstInputSlot, areaSize), outputs(*this, firstOutputSlot, areaSize);
    return ItemRecipe::canBeMade(selectedInputs, selectedOutput, inputs, outputs);
}

void MEngineeringTable::makeNext() {
    SlotRange inputs(*this, firstInputSlot, areaSize), outputs(*this, firstOutputSlot, areaSize);
    ItemRecipe::make(selectedInputs, selectedOutput, inputs, outputs);
}

int MEngineeringTable::workCost() const {
    int64_t total = 0;
    for (const ItemStack& input : selectedInputs) total += input.getCount();
    return total <= 3 ? 1 : int(std::min<int64_t>(total / 2, INT32_MAX));
}

bool MEngineeringTable::takeInEnergy() {
    if (const IEnergyContainingItem* battery = energyItemOf(rechargeSlot())) {
        const int wanted = energyCapacity - storedEnergy;
        storedEnergy += std::clamp(battery->pullEnergy(rechargeSlot(), wanted), 0, wanted);
    }
    if (!switchedOn) return true;
    if (storedEnergy >= energyCapacity) return true;
    // A meta above 5 names no side: the table's own cell, which gives nothing.
    const int side = readMeta();
    const glm::ivec3 cell = sides::step(x, y, z, side);
    std::shared_ptr<IElectricMachine> neighbour = IElectricMachine::at(world, cell.x, cell.y, cell.z);
    if (!neighbour) return false;
    const int wanted = energyCapacity - storedEnergy;
    storedEnergy += std::clamp(neighbour->drainEnergy(side ^ 1, wanted), 0, wanted);
    return true;
}

void MEngineeringTable::update() {
    if (removed) return;
    // The recharge slot fills the buffer whether the table is on or off.
    if (storedEnergy < energyCapacity && !takeInEnergy()) return;
    if (!switchedOn || !hasRecipe() || !canMakeNext()) {
        progress = 0;
        return;
    }
    const int cost = workCost();
    if (storedEnergy < cost) return;
    storedEnergy -= cost;
    if (++progress >= ticksPerCrafting) {
        progress = 0;
        makeNext();
    }
}
