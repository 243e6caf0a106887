#pragma once
// The machine classes of the engineering table, the grinding bowl and the
// two item processors, as far as their blocks need them until the machines
// themselves are built: each keeps the casing connectors of its cell (its
// saved state is exactly those), and the table answers which side joins a
// wire, from its cell's meta byte. They do not run.
#include <cstdint>

#include "Machine/IElectricMachine.h"
#include "Machine/Machine.h"

class StandInMachine : public Machine {
public:
    // Reads the connectors back; bytes that are not a whole connector list
    // leave none.
    StandInMachine(LocalWorld& world, int x, int y, int z, const uint8_t* data, uint64_t length);
    void serializeState(Bytes& out) override;
};

class MEngineeringTable : public StandInMachine, public IElectricMachine {
public:
    using StandInMachine::StandInMachine;
    bool canConnectElectricWire(int side) override;
};

class MGrindingBowl : public StandInMachine {
public:
    using StandInMachine::StandInMachine;
};

class MMacerator : public StandInMachine {
public:
    using StandInMachine::StandInMachine;
};

class MElectricFurnace : public StandInMachine {
public:
    using StandInMachine::StandInMachine;
};
