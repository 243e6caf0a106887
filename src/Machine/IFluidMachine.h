#pragma once
// The fluid side of a machine (and of a pipe network, or a fluid cell): which
// fluid it offers on a face, and taking fluid out or putting it in through a
// face. Amounts are millilitres. Reached from a Machine by a run-time type
// test.
#include <string>

class IFluidMachine {
public:
    // Whether a fluid pipe in the neighbouring cell on that side may join.
    virtual bool canConnectFluidPipe(int side) = 0;
    virtual std::string getDefaultFluidToPull(int side);
    virtual int pullFluid(int side, std::string fluid, int amount);
    virtual int pushFluid(int side, std::string fluid, int amount);

protected:
    ~IFluidMachine() = default;
};
