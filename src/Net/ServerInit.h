#pragma once
// The server's interactive set-up ("--init"): creates the world file with
// its seed and the user database with a first administrator, each step
// skipped when its data already exists. Returns false when it could not
// finish (standard input ended, a file could not be written); what it had
// created by then is removed again, and what could not be is named.
// Without a terminal the passwords are read as lines of standard input, so a
// set-up can be piped in.
#include <cstdint>
#include <optional>
#include <string>

bool serverInit();

// A seed as typed: blanks, an optional sign, decimal digits, anything after
// them ignored; "-1" wraps to 2^64 - 1. Nothing without digits or beyond 64
// bits.
std::optional<uint64_t> parseSeed(const std::string& line);
