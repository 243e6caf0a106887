#pragma once
// The electric lamp ("main:electricLamp"): lights up for 20 ticks per joule.
// When its lit ticks run out it draws 1 J from the electric neighbour below
// it, else from the one above. Meta bit 3 shows it lit; bits 0-2 are its
// colour, kept. It holds no items.
//
// State bytes: i32 lit ticks.
#include "Machine/IElectricMachine.h"
#include "Machine/Machine.h"

class MElectricLamp final : public Machine, public IElectricMachine {
public:
    static constexpr int ticksPerJoule = 20;

    MElectricLamp(LocalWorld& world, int x, int y, int z, const uint8_t* data, uint64_t length);

    void update() override;
    void serializeState(Bytes& out) override;

    // Wires join from below and above.
    bool canConnectElectricWire(int side) override;

    int getLitTicks() const { return litTicks; }

private:
    int32_t litTicks = 0;
};
