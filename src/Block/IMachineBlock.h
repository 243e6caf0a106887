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
    // Whether saved state bytes decode whole for this kind of machine: every
    // value found its bytes and none are left over (a file that does not is
    // damaged; the machine itself would take what it could). Makes nothing in
    // the world, so chunk loads ask it on their worker threads.
    virtual bool stateDecodesWhole(LocalWorld& world, int x, int y, int z, const uint8_t* data,
                                   uint64_t length) const = 0;
};
