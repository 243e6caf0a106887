#pragma once
// Machine state bytes for tests and benchmarks, in the layout machines read:
// the slot count and that many empty slots, then the machine's own fields.
#include <cstdint>

#include "Core/Serial.h"
#include "Machine/MachineState.h"

namespace test {

template <typename... T>
Bytes slotsThen(int n, const T&... fields) {
    Bytes out = serialize(int32_t(n));
    out.resize(out.size() + size_t(n), 0);
    serializeInto(out, fields...);
    return out;
}

}  // namespace test
