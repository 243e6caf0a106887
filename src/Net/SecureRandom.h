#pragma once
// Random bytes from the operating system's cryptographic source (getrandom),
// for salts and session identifiers.
#include <cstddef>
#include <cstdint>

void fillSecureRandom(uint8_t* out, size_t count);

// Whether the two byte ranges are equal, in a time that does not depend on
// where they differ.
bool constantTimeEqual(const uint8_t* a, const uint8_t* b, size_t count);
