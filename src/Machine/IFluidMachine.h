#pragma once
// The fluid side of a machine, of a pipe network and of a pool of fluid
// blocks: which fluid it offers through a face, taking fluid out and putting
// fluid in through a face. Fluids are named by their registry names
// ("main:water"); the empty name means none. Amounts are whole millilitres.
// As with energy, a side passed to a neighbour names the neighbour's own
// face towards the caller.
//
// Only the pump moves fluid between neighbours; it looks them up afresh
// every step with at().
#include <memory>
#include <string>

class LocalWorld;

class IFluidMachine {
public:
    // Whether a fluid pipe in the neighbouring cell on that side may join.
    virtual bool canConnectFluidPipe(int side) = 0;
    // The fluid offered through face `side`; by default none ("").
    virtual std::string getDefaultFluidToPull(int side);
    // Takes up to `amount` ml of `fluid` out; returns the amount taken.
    virtual int pullFluid(int side, std::string fluid, int amount);
    // Puts up to `amount` ml of `fluid` in; returns the amount accepted.
    virtual int pushFluid(int side, std::string fluid, int amount);

    // The fluid neighbour in a cell: the whole network (a walker) for a fluid
    // pipe, a view of a fluid block, the cell's machine when it is a fluid
    // one, a dummy that moves nothing for any other cell; null while the
    // cell's chunk, or a chunk the pipe network crosses, is absent or still
    // loading.
    static std::shared_ptr<IFluidMachine> at(LocalWorld& world, int x, int y, int z);

protected:
    ~IFluidMachine() = default;
};

// The neighbour of a cell without a fluid machine: joins no pipe, offers,
// gives and accepts nothing.
class DummyFluidMachine final : public IFluidMachine {
public:
    bool canConnectFluidPipe(int) override { return false; }
};
