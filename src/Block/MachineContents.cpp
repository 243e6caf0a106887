/*
 * Gathers the items a cell's machine holds, so breaking the block can drop them.
 */
#include "Block/MachineContents.h"

#include "Item/IInventory.h"
#include "Machine/Machine.h"
#include "World/LocalWorld.h"

void appendMachineContents(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks) {
    std::shared_ptr<Machine> machine = world.getMachine(x, y, z);
    // A missing machine also casts to null, so it adds nothing, the same as a machine with no
    // inventory.
    auto* inventory = dynamic_cast<IInventory*>(machine.get());
    if (inventory == nullptr) return;
    // The slot count is asked again before every slot.
    for (int slot = 0; slot < inventory->getNumSlots(); ++slot) {
        ItemStack stack = inventory->getStackInSlot(slot);
        if (!stack.isEmpty()) stacks.push_back(std::move(stack));
    }
}
