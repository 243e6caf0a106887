/*
 * Collects input in a 64-byte buffer and compresses each full block into the running state;
 * digest() pads, appends the message length in bits and writes the state out big-endian.
 */
#include "Core/SHA256.h"

#include <cstring>

SHA256::SHA256() {
    std::memcpy(state, initialState, sizeof state);
}

void SHA256::compressBlock() {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
        // The 16 message words are read big-endian from the block.
        w[i] = uint32_t(buffer[4 * i]) << 24 | uint32_t(buffer[4 * i + 1]) << 16 | uint32_t(buffer[4 * i + 2]) << 8 |
               uint32_t(buffer[4 * i + 3]);
    }
    compress(state, w);
}

void SHA256::feed(const void* data, uint64_t length) {
    auto bytes = static_cast<const uint8_t*>(data);
    byteCount += length;
    while (length > 0) {
        uint64_t take = 64 - bufferFill < length ? 64 - bufferFill : length;
        std::memcpy(buffer + bufferFill, bytes, take);
        bufferFill += take;
        bytes += take;
        length -= take;
        if (bufferFill == 64) {
            compressBlock();
            bufferFill = 0;
        }
    }
}

void SHA256::digest(Digest& out) {
    // The length is taken before padding, because the padding bytes fed next also raise byteCount.
    uint64_t bitLength = byteCount * 8;
    const uint8_t one = 0x80, zero = 0;
    feed(&one, 1);
    while (bufferFill != 56) feed(&zero, 1);
    uint8_t lengthBytes[8];
    uint64_to_be(bitLength, lengthBytes);
    feed(lengthBytes, 8);
    for (int i = 0; i < 8; ++i) uint32_to_be(state[i], out.data() + 4 * i);
}

void SHA256::uint32_to_be(uint32_t value, uint8_t* out) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

void SHA256::uint64_to_be(uint64_t value, uint8_t* out) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(value >> (56 - 8 * i));
}

SHA256::Digest SHA256::of(const void* data, uint64_t length) {
    SHA256 hash;
    hash.feed(data, length);
    Digest out;
    hash.digest(out);
    return out;
}
