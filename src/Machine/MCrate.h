#pragma once
// The crate ("main:crate"): a chest of 60 item slots with no behaviour of its
// own in the tick. Breaking its block drops its contents.
//
// State bytes: u32 slot count (60) and the stacks.
#include "Machine/InventoryMachine.h"

class MCrate final : public InventoryMachine {
public:
    static constexpr int numSlots = 60;

    MCrate(LocalWorld& world, int x, int y, int z, const uint8_t* data, uint64_t length);

    void serializeState(Bytes& out) override;
};
