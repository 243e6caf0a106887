#pragma once
// The machine classes behind the machine blocks, as far as the blocks need
// them until the machines themselves are built: each keeps the casing
// connectors of its cell (its saved state is exactly those), and the ones
// with wire or pipe sides answer which sides join, from their cell's meta
// byte. They do not run: ticking, inventories, energy and fluids come with
// the machines, which replace this file class by class.
#include <cstdint>

#include "Machine/IElectricMachine.h"
#include "Machine/IFluidMachine.h"
#include "Machine/Machine.h"

class StandInMachine : public Machine {
public:
    // Reads the connectors back; bytes that are not a whole connector list
    // leave none.
    StandInMachine(LocalWorld& world, int x, int y, int z, const uint8_t* data, uint64_t length);
    void serializeState(Bytes& out) override;

protected:
    uint8_t meta() const;
};

class MAccumulator : public StandInMachine, public IElectricMachine {
public:
    using StandInMachine::StandInMachine;
    bool canConnectElectricWire(int side) override;
};

class MBarrel : public StandInMachine, public IFluidMachine {
public:
    using StandInMachine::StandInMachine;
    bool canConnectFluidPipe(int side) override;
};

class MCombustionGenerator : public StandInMachine, public IFluidMachine, public IElectricMachine {
public:
    using StandInMachine::StandInMachine;
    bool canConnectFluidPipe(int side) override;
    bool canConnectElectricWire(int side) override;
};

class MSteamGenerator : public StandInMachine, public IFluidMachine, public IElectricMachine {
public:
    using StandInMachine::StandInMachine;
    bool canConnectFluidPipe(int side) override;
    bool canConnectElectricWire(int side) override;
};

class MCrate : public StandInMachine {
public:
    using StandInMachine::StandInMachine;
};

class MElectricLamp : public StandInMachine, public IElectricMachine {
public:
    using StandInMachine::StandInMachine;
    bool canConnectElectricWire(int side) override;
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

class MOilRefinery : public StandInMachine, public IFluidMachine, public IElectricMachine {
public:
    using StandInMachine::StandInMachine;
    bool canConnectFluidPipe(int side) override;
    bool canConnectElectricWire(int side) override;
};

class MPump : public StandInMachine, public IFluidMachine, public IElectricMachine {
public:
    using StandInMachine::StandInMachine;
    bool canConnectFluidPipe(int side) override;
    bool canConnectElectricWire(int side) override;

private:
    int inputSide() const { return (meta() + 4) % 6; }
};

class MPot : public StandInMachine {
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

class MChemicalReactor : public StandInMachine {
public:
    using StandInMachine::StandInMachine;
};
