#pragma once
// A password kept as a salted scrypt key in a fixed 256-byte record (part of
// every user file):
//   0    u8 type: 0 none, 1 scrypt N=2 r=8 p=1 (old records, still checked),
//        2 scrypt with the work factor recorded below
//   1    64 bytes salt
//   65   64 bytes key
//   129  u8 log2 of N, u8 r, u8 p (type 2 only)
//   132  reserved, zero
// New hashes are type 2 with N = 2^14, r = 8, p = 1.
#include <array>
#include <cstdint>
#include <string>

class PasswordHash {
public:
    static constexpr size_t byteSize = 256;
    static constexpr uint8_t typeNone = 0, typeLegacy = 1, typeScrypt = 2;
    static constexpr uint8_t defaultLog2Cost = 14, defaultBlockSize = 8, defaultParallelism = 1;

    enum class Check { Match, Mismatch, Unusable };

    PasswordHash() { bytes.fill(0); }

    // A new type-2 hash with a fresh salt. Slow (tens of milliseconds) by
    // design: call it outside any lock.
    void set(const std::string& password);
    // Whether the password matches; Unusable for a record of type 0, an
    // unknown type or work factors outside the accepted range.
    Check check(const std::string& password) const;
    // The old format, kept for records written before type 2 existed.
    void setLegacy(const std::string& password);

    uint8_t type() const { return bytes[0]; }
    bool isCurrent() const;

    std::array<uint8_t, byteSize> bytes;
};
