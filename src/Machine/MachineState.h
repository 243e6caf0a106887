#pragma once
// Reading machine state bytes by the common convention (see Machine.h).
//
// Each read takes its value only when the remaining bytes hold it whole; the
// first read that does not fit stops the reader, so it and every later read
// leave their targets at the defaults the machine set before. Bytes come
// from files and are not trusted: counts are checked before anything is
// allocated, and callers clamp the values to their machine's ranges.
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Serial.h"
#include "Item/ItemStack.h"
#include "Machine/Machine.h"

// Whether the machine states read on this thread while it lives decoded
// whole: every read of each reader found its bytes, and no bytes were left
// over. A machine's file is checked under one before its machine is made
// (IMachineBlock::stateDecodesWhole), since a file that does not decode whole
// is damaged (a machine itself takes what it can).
class MachineStateCheck {
public:
    MachineStateCheck() : outer(current) { current = this; }
    ~MachineStateCheck() { current = outer; }
    MachineStateCheck(const MachineStateCheck&) = delete;
    MachineStateCheck& operator=(const MachineStateCheck&) = delete;

    bool whole() const { return allWhole; }

private:
    friend class MachineStateReader;
    MachineStateCheck* const outer;
    bool allWhole = true;
    static thread_local MachineStateCheck* current;
};

class MachineStateReader {
public:
    MachineStateReader(const uint8_t* data, uint64_t length) : data(data), length(data == nullptr ? 0 : length) {}
    // Tells a running MachineStateCheck how far the bytes decoded.
    ~MachineStateReader() {
        if (MachineStateCheck::current != nullptr && (stopped || position != length)) {
            MachineStateCheck::current->allWhole = false;
        }
    }
    MachineStateReader(const MachineStateReader&) = delete;
    MachineStateReader& operator=(const MachineStateReader&) = delete;

    // The slot list, first in the bytes of every machine that holds items.
    // Nothing is read from fewer than 4 bytes; a negative count or a stack
    // that does not decode stops the reader with every slot left as it was.
    // Otherwise the stored stacks fill the machine's slots from slot 0: the
    // machine keeps its own slot count, so slots the bytes lack stay empty
    // and stacks beyond the count are dropped.
    MachineStateReader& slots(std::vector<ItemStack>& target);

    // One field: a bool (one byte, non-zero is true), a 32-bit integer, a
    // NUL-terminated string, or a connector list (a non-negative count and
    // all its entries; it then replaces the list).
    template <typename T>
    MachineStateReader& field(T& target) {
        if (stopped || position >= length) {
            stopped = true;
            return *this;
        }
        T value{};
        uint64_t used = deserialize(data + position, length - position, value);
        if (used == 0) {
            stopped = true;
            return *this;
        }
        position += used;
        target = std::move(value);
        return *this;
    }

    // Whether every read so far found its bytes.
    bool complete() const { return !stopped; }

private:
    const uint8_t* data;
    uint64_t length;
    uint64_t position = 0;
    bool stopped = false;
};

// Clamps a value read from bytes into [low, high].
inline int32_t clampRead(int32_t value, int32_t low, int32_t high) {
    return value < low ? low : (value > high ? high : value);
}
