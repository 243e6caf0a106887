#pragma once
// A machine anchored at one cell, made by its block from saved state bytes,
// kept in its chunk's machine list, ticked once per tick while the chunk is in
// use and saved with the chunk.
#include <cstdint>
#include <vector>

#include "Core/Serial.h"

class LocalWorld;

class Machine {
public:
    // A casing cell of a multi-block machine that carries a connector: its
    // kind (the low nibble of the casing's meta: 1 energy input, 2 energy
    // output) and its offset from the machine's cell. 4 bytes.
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

    LocalWorld& world;
    const int32_t x, y, z;  // the anchor cell
    // Set when the machine's block is replaced; the chunk then drops the
    // machine at its next machine tick without updating it.
    bool removed = false;
    // Made by the multi-block controller at placement and changed by
    // screwdriver clicks on its casings; saved with the machine's state.
    std::vector<CasingConnector> casingConnectors;
};

template <>
struct SerialCodec<Machine::CasingConnector> {
    static void encode(Bytes& out, const Machine::CasingConnector& c) { serializeInto(out, c.type, c.dx, c.dy, c.dz); }
    static uint64_t decode(const uint8_t* data, uint64_t size, Machine::CasingConnector& c) {
        return deserialize(data, size, c.type, c.dx, c.dy, c.dz);
    }
};
