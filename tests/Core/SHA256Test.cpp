/*
 * Tests SHA256 through its one-shot of() and its incremental feed()/digest() pair. Lowercase hex
 * digests are compared against fixed expected values, and every way of splitting a message into
 * feeds must give the same digest as one call. The big-endian byte helpers are checked too.
 */
#include <string>

#include <gtest/gtest.h>

#include "Core/SHA256.h"

namespace {
// Writes the high nibble first, two characters per byte; for example, byte 0x3c becomes "3c".
std::string hex(const SHA256::Digest& digest) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : digest) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 15]);
    }
    return text;
}

std::string digestOf(const std::string& message) {
    return hex(SHA256::of(message.data(), message.size()));
}
}

TEST(SHA256, KnownAnswers) {
    EXPECT_EQ(digestOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(digestOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(digestOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(digestOf("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
                       "mnopqrstnopqrstu"),
              "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1");
    EXPECT_EQ(digestOf(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(SHA256, PiecewiseFeedingEqualsOneFeed) {
    // Lengths around the one-block / two-block padding boundary (55, 56) and
    // across several blocks.
    for (size_t length : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 200u}) {
        std::string message;
        // Cycles through "a" to "z", so messages of different lengths share prefixes and differ
        // only in length.
        for (size_t i = 0; i < length; ++i) message.push_back(static_cast<char>('a' + i % 26));
        SHA256 byteByByte;
        // Feeding a single byte at a time makes every block boundary fall between two calls.
        for (char c : message) byteByByte.feed(&c, 1);
        SHA256::Digest pieces;
        byteByByte.digest(pieces);
        EXPECT_EQ(hex(pieces), digestOf(message)) << length;

        SHA256 uneven;
        // Pieces grow as 1, 3, 7, 15, ..., so they straddle block edges at varying offsets, and
        // min cuts the last piece short. For length 200 the pieces start at 0, 1, 4, 11, 26, 57
        // and 120, and the last is clamped from 127 to 80 bytes.
        for (size_t at = 0, step = 1; at < length; at += step, step = step * 2 + 1) {
            uneven.feed(message.data() + at, std::min(step, length - at));
        }
        SHA256::Digest unevenDigest;
        uneven.digest(unevenDigest);
        EXPECT_EQ(hex(unevenDigest), digestOf(message)) << length;
    }
}

TEST(SHA256, BigEndianHelpers) {
    uint8_t bytes[8];
    // The most significant byte is written first.
    SHA256::uint32_to_be(0x01020304u, bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), std::string("\x01\x02\x03\x04", 4));
    SHA256::uint64_to_be(0x0102030405060708ull, bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 8), std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
}
