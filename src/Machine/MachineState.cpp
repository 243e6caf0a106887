/*
 * Decodes the slot list for MachineStateReader, filling the machine's existing slots in place.
 */
#include "Machine/MachineState.h"

thread_local MachineStateCheck* MachineStateCheck::current = nullptr;

MachineStateReader& MachineStateReader::slots(std::vector<ItemStack>& target) {
    if (stopped) return *this;
    std::vector<ItemStack> stored;
    // Fewer than 4 bytes cannot hold the count, so nothing is decoded and the reader stops.
    uint64_t used = length - position >= 4 ? deserialize(data + position, length - position, stored) : 0;
    if (used == 0) {
        stopped = true;
        return *this;
    }
    position += used;
    for (size_t i = 0; i < target.size(); ++i) target[i] = i < stored.size() ? std::move(stored[i]) : ItemStack();
    return *this;
}
