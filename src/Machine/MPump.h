#pragma once
// The pump ("main:pump"): the one machine that moves fluid between
// neighbours. It pulls from the fluid neighbour on its input side into a
// 1000 ml buffer and pushes the buffer into the neighbour on the opposite
// side. It adopts the first fluid a source offers and moves only that fluid
// from then on. Switched on, each working step costs 1 J drawn from its
// electric neighbour; pumping by hand from its window costs nothing. It holds
// no items.
//
// Meta byte p (0 to 5): input side (p + 4) mod 6, output side its opposite;
// energy from below (face 5 of the cell below) for a horizontal pump, from
// +y (face 2 of that cell) for a vertical one.
//
// State bytes: the fluid name and a NUL, i32 capacity, i32 buffered amount,
// the switch (1 byte), i32 energy. A name that is no registered fluid reads
// as none, with an empty buffer.
#include <string>

#include "Machine/IElectricMachine.h"
#include "Machine/IFluidMachine.h"
#include "Machine/Machine.h"

class MPump final : public Machine, public IFluidMachine, public IElectricMachine {
public:
    static constexpr int defaultCapacity = 1000;

    MPump(LocalWorld& world, int x, int y, int z, const uint8_t* data, uint64_t length);

    void update() override;
    void serializeState(Bytes& out) override;

    bool canConnectFluidPipe(int side) override;
    bool canConnectElectricWire(int side) override;

    // One step by hand: pulls, then pushes; true when any fluid moved.
    bool pump();

    int getBufferedAmount() const { return buffered; }
    int getCapacity() const { return capacity; }
    const std::string& getFluidName() const { return fluidName; }
    int getEnergy() const { return energy; }
    bool isSwitchedOn() const { return switchedOn; }
    void setSwitch(bool on);

    int getInputSide() const { return (readMeta() + 4) % 6; }
    int getOutputSide() const { return getInputSide() ^ 1; }
    int getElectricInputSide() const { return getInputSide() < 4 ? 4 : 3; }

private:
    bool pumpIn();
    bool pumpOut();

    std::string fluidName;
    int32_t capacity = defaultCapacity;
    int32_t buffered = 0;
    bool switchedOn = false;
    int32_t energy = 0;
};
