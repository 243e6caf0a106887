#pragma once
// A machine anchored at one cell of a local world, made by its block from
// saved state bytes, kept in its chunk's machine list, ticked once per tick
// while the chunk is in use and saved with the chunk.
//
// Conventions every machine follows:
// - State bytes (MachineState.h): machines that hold items begin with their
//   slot list (u32 count, then each stack's byte form); then the machine's
//   own fields in a fixed order (bool one byte, 32-bit integers four bytes,
//   strings NUL-terminated, connector lists as u32 count and 4 bytes each).
//   Absent or short state leaves defaults for whatever is missing.
// - Meta byte: a machine reads its orientation from its own cell's meta and
//   writes its status bits back without notifying the neighbours, only when
//   they change (the pot rewrites its byte every tick).
// - Once `removed` is set (its block was replaced) a machine is out of the
//   world: nothing that still holds it (a window, a walker) can change it any
//   more, so its contents can be neither duplicated nor lost.
//
// Machines are made, ticked, saved and retired on the thread that ticks the
// world, and take no locks.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/Serial.h"

class IElectricMachine;
class IFluidMachine;
class LocalWorld;

class Machine {
public:
    // The connector kinds a casing carries in the low nibble of its meta.
    enum class CasingConnectorType : uint8_t { None = 0, EnergyInput = 1, EnergyOutput = 2 };

    // A casing cell of a multi-block machine that carries a connector: its
    // kind and its offset from the machine's cell. 4 bytes.
    struct CasingConnector {
        uint8_t type = 0;
        int8_t dx = 0, dy = 0, dz = 0;
        bool operator==(const CasingConnector&) const = default;
    };

    Machine(LocalWorld& world, int x, int y, int z) : world(world), x(x), y(y), z(z) {}
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;
    virtual ~Machine() = default;

    // One tick of the machine; it may set its own `removed` flag.
    virtual void update() {}
    // Appends the complete state bytes (the content of the machine's file).
    virtual void serializeState(Bytes& out) = 0;

    // The first connector of that kind: false when there is none. Otherwise
    // `valid` tells whether its casing still carries the kind and, when it
    // does, x, y, z is the cell outside the connector and `side` that cell's
    // face towards the casing.
    bool getCasingConnector(CasingConnectorType type, int& x, int& y, int& z, int& side, bool& valid) const;
    // The electric neighbour behind the energy-input connector, with the side
    // to pass to its drainEnergy: a dummy (giving nothing) when the machine
    // has no such connector, null when the casing lost it or the neighbour's
    // chunk is not ready.
    std::shared_ptr<IElectricMachine> getCasingEnergyInput(int& side) const;

    // Whether the machine still stands in the world.
    bool isInWorld() const { return !removed; }

    // The machine's energy and fluid sides, null when it has none: the
    // run-time type test, made once per machine (network walks ask it of
    // every endpoint on every lookup).
    IElectricMachine* electricSide();
    IFluidMachine* fluidSide();

    LocalWorld& world;
    const int32_t x, y, z;  // the anchor cell
    // Set when the machine's block is replaced; the chunk then drops the
    // machine at its next machine tick without updating it.
    bool removed = false;
    // Made by the multi-block controller at placement and changed by
    // screwdriver clicks on its casings; saved by the machines that use them.
    std::vector<CasingConnector> casingConnectors;
    // The state the world's chunk flush last staged for the machine's file,
    // and that file's name: most machines tick without changing their
    // state, and staging the same bytes again every tick would cost more
    // than the machines themselves.
    Bytes stagedState;
    std::string stateFileName;

protected:
    // The meta byte of the machine's own cell (0 while its chunk is absent).
    uint8_t readMeta() const;
    // Writes the cell's meta without notifying the neighbours, only when it
    // differs from the stored one.
    void writeMeta(uint8_t meta);

private:
    void findSides();

    bool sidesFound = false;
    IElectricMachine* electric = nullptr;
    IFluidMachine* fluid = nullptr;
};

template <>
struct SerialCodec<Machine::CasingConnector> {
    static void encode(Bytes& out, const Machine::CasingConnector& c) { serializeInto(out, c.type, c.dx, c.dy, c.dz); }
    static uint64_t decode(const uint8_t* data, uint64_t size, Machine::CasingConnector& c) {
        return deserialize(data, size, c.type, c.dx, c.dy, c.dz);
    }
};
