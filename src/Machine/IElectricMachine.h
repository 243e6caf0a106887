#pragma once
// The energy side of a machine and of a wire network. Energy is only ever
// pulled: a consumer asks the electric neighbour on one of its sides for an
// amount, passing the neighbour's own face towards it (its side ^ 1), and
// adds what it is given. Nothing is pushed over a wire. Joules are whole
// numbers; rates are per tick.
//
// A consumer looks its neighbour up afresh every tick with at(): nothing is
// cached between ticks, so a wire broken or a machine added is seen at the
// next tick. A null neighbour means its chunk is not ready: the consumer
// skips its intake for that tick.
//
// Objects are always owned through the machine or walker that implements
// the interface, so it has no public destructor.
#include <memory>

class LocalWorld;

class IElectricMachine {
public:
    // Whether a wire in the neighbouring cell on that side may join.
    virtual bool canConnectElectricWire(int side) = 0;
    // Gives up to `amount` J through face `side`; returns what it gave.
    // By default nothing.
    virtual int drainEnergy(int side, int amount);

    // The electric neighbour in a cell: the whole network (a walker) for a
    // wire, the cell's machine when it is an electric one, a dummy that gives
    // nothing for any other cell; null while the cell's chunk, or a chunk the
    // wire network crosses, is absent or still loading.
    static std::shared_ptr<IElectricMachine> at(LocalWorld& world, int x, int y, int z);
    static std::shared_ptr<IElectricMachine> getDummy();

protected:
    ~IElectricMachine() = default;
};

// The neighbour of a cell without an electric machine: joins no wire, gives
// nothing.
class DummyElectricMachine final : public IElectricMachine {
public:
    bool canConnectElectricWire(int) override { return false; }
};
