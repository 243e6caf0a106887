#pragma once
// The energy side of a machine (and of a wire network). Energy is pulled: a
// machine asks its neighbour for joules through the neighbour's face that
// touches it. Reached from a Machine by a run-time type test.
class IElectricMachine {
public:
    // Whether a wire in the neighbouring cell on that side may join.
    virtual bool canConnectElectricWire(int side) = 0;
    // Gives up to `amount` J through face `side`; returns what it gave.
    virtual int drainEnergy(int side, int amount);

protected:
    ~IElectricMachine() = default;
};
