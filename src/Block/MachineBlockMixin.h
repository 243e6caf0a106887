#pragma once
// The second base of every machine block: makes the cell's machine of class M
// from its saved state. The world finds it by a run-time type test.
#include <memory>

#include "Block/IMachineBlock.h"
#include "Machine/MachineState.h"

template <typename M>
class MachineBlockMixin : public IMachineBlock {
public:
    std::shared_ptr<Machine> initMachine(LocalWorld& world, int x, int y, int z, const uint8_t* data,
                                         uint64_t length) const override {
        return std::make_shared<M>(world, x, y, z, data, length);
    }
    bool stateDecodesWhole(LocalWorld& world, int x, int y, int z, const uint8_t* data,
                           uint64_t length) const override {
        // A machine's constructor only decodes its bytes: one made aside and
        // dropped touches nothing.
        MachineStateCheck check;
        M decoded(world, x, y, z, data, length);
        return check.whole();
    }
};
