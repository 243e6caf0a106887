#pragma once
// Incremental SHA-256 (FIPS 180-4). World generation derives all of its
// randomness from it, so it must be bit-exact.
#include <array>
#include <cstdint>
#include <string_view>

class SHA256 {
public:
    using Digest = std::array<uint8_t, 32>;

    SHA256();
    void feed(const void* data, uint64_t length);
    void feed(std::string_view text) { feed(text.data(), text.size()); }
    // Pads and writes the digest; the object is spent afterwards.
    void digest(Digest& out);

    static void uint32_to_be(uint32_t value, uint8_t* out);
    static void uint64_to_be(uint64_t value, uint8_t* out);

    // The digest of one whole message.
    static Digest of(const void* data, uint64_t length);

private:
    void compressBlock();

    uint32_t state[8];
    uint64_t byteCount = 0;
    uint64_t bufferFill = 0;
    uint8_t buffer[64];
};
