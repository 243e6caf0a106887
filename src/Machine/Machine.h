#pragma once
// A machine anchored at one cell, made by its block from saved state bytes,
// kept in its chunk's machine list, ticked once per tick while the chunk is in
// use and saved with the chunk.
#include <cstdint>

#include "Core/Serial.h"

class LocalWorld;

class Machine {
public:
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
};
