/*
 * Pins down the byte format of serialize and deserialize. Fixed-size integers are little-endian,
 * bools take one byte, strings end with a NUL, and vectors and maps carry a 32-bit count before
 * their elements, maps in ascending key order. Class types go through a SerialCodec
 * specialization. deserialize reads fields in order and returns the bytes used, or 0 for short or
 * malformed input, including every proper prefix of a valid record. Fields read before a failure
 * may already be set.
 */
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/Serial.h"

namespace {
// A class type with a byte form of its own: a tag byte that must be 1 or 2,
// then a 32-bit value.
struct Tagged {
    uint8_t tag = 1;
    int32_t value = 0;
    bool operator==(const Tagged&) const = default;
};
}

template <>
struct SerialCodec<Tagged> {
    static void encode(Bytes& out, const Tagged& t) { serializeInto(out, t.tag, t.value); }
    // Decodes into a local so t stays unchanged on failure. A tag other than 1 or 2 returns 0,
    // just as too few bytes would.
    static uint64_t decode(const uint8_t* data, uint64_t size, Tagged& t) {
        Tagged read;
        uint64_t used = deserialize(data, size, read.tag, read.value);
        if (used == 0 || (read.tag != 1 && read.tag != 2)) return 0;
        t = read;
        return used;
    }
};

namespace {
Bytes bytesOf(std::initializer_list<int> values) {
    Bytes bytes;
    // Keeps only the low byte of each int, so 0xFF gives 255.
    for (int v : values) bytes.push_back(static_cast<uint8_t>(v));
    return bytes;
}
}

TEST(Serial, ValueEncodings) {
    // -2 in two's complement, low byte first.
    EXPECT_EQ(serialize(int32_t(-2)), bytesOf({0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(serialize(uint32_t(0x01020304)), bytesOf({4, 3, 2, 1}));
    EXPECT_EQ(serialize(uint64_t(0x0102030405060708)), bytesOf({8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(serialize(true, false), bytesOf({1, 0}));
    EXPECT_EQ(serialize(std::string("ab")), bytesOf({'a', 'b', 0}));
    EXPECT_EQ(serialize(std::vector<int32_t>{}), bytesOf({0, 0, 0, 0}));
    // A count of 2, then "x" with its NUL, then a lone NUL for the empty string.
    EXPECT_EQ(serialize(std::vector<std::string>{"x", ""}), bytesOf({2, 0, 0, 0, 'x', 0, 0}));
    // A seed and an empty name table: exactly 12 bytes.
    EXPECT_EQ(serialize(uint64_t(5), std::vector<std::string>{}).size(), 12u);
    // Maps go in ascending key order whatever the insertion order.
    std::map<uint64_t, int32_t> map;
    map[9] = 1;
    map[2] = 3;
    // A count of 2, then key 2 in 8 bytes with value 3 in 4 bytes, then key 9 with value 1.
    EXPECT_EQ(serialize(map), bytesOf({2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(serialize(Tagged{2, 7}), bytesOf({2, 7, 0, 0, 0}));
}

TEST(Serial, RecordRoundTripAndEveryProperPrefixFails) {
    std::map<uint64_t, std::vector<Tagged>> schedule{{1, {{1, 5}, {2, -1}}}, {40, {}}};
    // 1 << 40 needs more than 32 bits, so a truncated 64-bit field would show.
    Bytes bytes = serialize(std::string("name"), int32_t(-7), std::vector<std::string>{"main:air", "main:stone"},
                            schedule, true, uint64_t(1) << 40);

    std::string name;
    int32_t number = 0;
    std::vector<std::string> names;
    std::map<uint64_t, std::vector<Tagged>> decodedSchedule;
    bool flag = false;
    uint64_t big = 0;
    ASSERT_EQ(deserialize(bytes.data(), bytes.size(), name, number, names, decodedSchedule, flag, big), bytes.size());
    EXPECT_EQ(name, "name");
    EXPECT_EQ(number, -7);
    EXPECT_EQ(names, (std::vector<std::string>{"main:air", "main:stone"}));
    EXPECT_EQ(decodedSchedule, schedule);
    EXPECT_TRUE(flag);
    EXPECT_EQ(big, uint64_t(1) << 40);

    // Every length shorter than the full record, including 0, must fail.
    for (size_t length = 0; length < bytes.size(); ++length) {
        EXPECT_EQ(deserialize(bytes.data(), length, name, number, names, decodedSchedule, flag, big), 0u)
            << "prefix of " << length << " bytes";
    }
}

TEST(Serial, MalformedInputFails) {
    std::string text;
    int32_t number = 0;
    std::vector<int32_t> numbers{42};
    std::vector<Tagged> tagged;

    struct Case {
        const char* what;
        Bytes bytes;
    };
    // String then int32.
    for (const Case& c : {Case{"empty", {}}, Case{"no terminator", bytesOf({'a', 'b'})},
                          Case{"no byte left for the int", bytesOf({'a', 'b', 0})},
                          Case{"int too short", bytesOf({'a', 'b', 0, 1, 2, 3})}}) {
        // A string needs its NUL, and the int then needs all 4 of its bytes.
        EXPECT_EQ(deserialize(c.bytes.data(), c.bytes.size(), text, number), 0u) << c.what;
    }
    Bytes ok = bytesOf({'a', 'b', 0, 1, 0, 0, 0});
    EXPECT_EQ(deserialize(ok.data(), ok.size(), text, number), 7u);
    EXPECT_EQ(number, 1);

    // Vectors: a negative count, and counts far beyond the bytes present, fail
    // without allocating and leave the target unchanged.
    for (const Case& c : {Case{"count -1", bytesOf({0xFF, 0xFF, 0xFF, 0xFF})},
                          Case{"count 2^31-1", bytesOf({0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0})},
                          Case{"count 2, one element", bytesOf({2, 0, 0, 0, 1, 0, 0, 0})}}) {
        // Each case is refused before any element is stored, so numbers keeps its 42.
        EXPECT_EQ(deserialize(c.bytes.data(), c.bytes.size(), numbers), 0u) << c.what;
        EXPECT_EQ(numbers, std::vector<int32_t>{42}) << c.what;
    }
    // An element refused by its codec fails the whole vector.
    Bytes badTag = bytesOf({1, 0, 0, 0, 3, 0, 0, 0, 0});
    EXPECT_EQ(deserialize(badTag.data(), badTag.size(), tagged), 0u);
    EXPECT_TRUE(tagged.empty());
}

TEST(Serial, StringTakenBeforeALaterFieldFails) {
    // "hi" and its NUL, then a single byte where a 4-byte int is needed.
    Bytes bytes = bytesOf({'h', 'i', 0, 9});
    std::string text;
    int32_t number = 0;
    EXPECT_EQ(deserialize(bytes.data(), bytes.size(), text, number), 0u);
    // The string was set before the int failed, even though the call returned 0.
    EXPECT_EQ(text, "hi");
}

TEST(Serial, NestedPayloadTakesTheRest) {
    std::string name;
    NestedPayload payload;
    Bytes none = bytesOf({'n', 0});
    // The payload must have at least one byte after the name; none makes the whole call fail.
    EXPECT_EQ(deserialize(none.data(), none.size(), name, payload), 0u);
    Bytes one = bytesOf({'n', 0, 7});
    EXPECT_EQ(deserialize(one.data(), one.size(), name, payload), 3u);
    ASSERT_EQ(payload.length, 1u);
    EXPECT_EQ(payload.data[0], 7);
}

TEST(Serial, ExtraBytesAreNotExamined) {
    Bytes bytes = bytesOf({5, 0, 0, 0, 0xAA, 0xBB});
    int32_t number = 0;
    // Returns 4 and never looks at the trailing bytes; a caller that needs an exact fit must
    // compare the result with size.
    EXPECT_EQ(deserialize(bytes.data(), bytes.size(), number), 4u);
    EXPECT_EQ(number, 5);
    bool flag = false;
    Bytes nonZero = bytesOf({7});
    // Any nonzero byte reads as true.
    EXPECT_EQ(deserialize(nonZero.data(), nonZero.size(), flag), 1u);
    EXPECT_TRUE(flag);
}
