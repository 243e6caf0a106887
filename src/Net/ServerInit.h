#pragma once
// The server's interactive set-up ("--init"): creates the world file with
// its seed and the user database with a first administrator, each step
// skipped when its data already exists. Returns false when it could not
// finish (standard input ended, a file could not be written).
#include <cstdint>
#include <optional>
#include <string>

bool serverInit();

// A seed as typed: blanks, an optional sign, decimal digits, anything after
// them ignored; "-1" wraps to 2^64 - 1. Nothing without digits or beyond 64
// bits.
std::optional<uint64_t> parseSeed(const std::string& line);
