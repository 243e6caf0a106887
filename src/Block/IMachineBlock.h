#pragma once
// The interface of block kinds whose cells own a machine. The world finds it
// by a run-time type test on the block and asks it to make the cell's machine
// the first time the machine is needed.
#include <cstdint>
#include <memory>

class LocalWorld;
class Machine;

class IMachineBlock {
public:
    virtual ~IMachineBlock() = default;
    // Makes the machine of cell x, y, z from its saved state (length 0: none,
    // a machine in its default state).
    virtual std::shared_ptr<Machine> initMachine(LocalWorld& world, int x, int y, int z, const uint8_t* data,
                                                 uint64_t length) const = 0;
};
