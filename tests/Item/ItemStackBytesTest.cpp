// The byte form of stacks, and what the decoder refuses from files and peers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Item/Item.h"
#include "TestItems.h"

using test::coal;
using test::testItems;
using test::wornAxe;
using test::chargedCell;
using test::filledFlask;

namespace {

// Builds bytes from a string; callers pass an explicit length to keep the embedded zero bytes.
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes encode(const ItemStack& stack) {
    Bytes out;
    SerialCodec<ItemStack>::encode(out, stack);
    return out;
}

// Returns the number of bytes consumed, or 0 when the bytes are refused.
uint64_t decode(const Bytes& bytes, ItemStack& target) {
    return SerialCodec<ItemStack>::decode(bytes.data(), bytes.size(), target);
}

}  // namespace

// A stack is written as its kind's name, a 0 byte, the count minus one in one byte, then the
// kind's state. Five coal are "test:coal" (9 bytes), 0, 4 and a state byte 0: 12 bytes in all. 256
// coal write 0xff. A worn axe's state is 4 bytes little-endian, 3 0 0 0. The flask writes its
// fluid name, a 0, and 300 as 0x2c 0x01 0 0. The empty stack is the single 0 byte of an empty
// name.
TEST(ItemStackBytes, FixedForms) {
    testItems();
    struct Case {
        const char* what;
        ItemStack stack;
        Bytes bytes;
    };
    Bytes fiveCoal = bytesOf(std::string("test:coal\0\x04\0", 12));
    Bytes fullCoal = bytesOf(std::string("test:coal\0\xff\0", 12));
    Bytes newAxe = bytesOf(std::string("main:testAxe\0\0\0\0\0\0", 18));
    Bytes wornAxe3 = bytesOf(std::string("main:testAxe\0\0\x03\0\0\0", 18));
    Bytes flask = bytesOf(std::string("main:testFlask\0\0main:water\0\x2c\x01\0\0", 31));
    std::vector<Case> cases;
    cases.push_back({"empty stack", ItemStack(), Bytes{0}});
    cases.push_back({"five coal", coal(5), fiveCoal});
    cases.push_back({"256 coal", coal(256), fullCoal});
    cases.push_back({"tool without state", ItemStack(testItems().axe), newAxe});
    cases.push_back({"worn tool", wornAxe(3), wornAxe3});
    cases.push_back({"filled flask", filledFlask("main:water", 300), flask});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(encode(c.stack), c.bytes);
        ItemStack decoded;
        EXPECT_EQ(decode(c.bytes, decoded), c.bytes.size());
        EXPECT_EQ(decoded, c.stack);
    }
    ItemStack decoded;
    // Checks the top of the one-byte count on its own: 0xff decodes to 256.
    ASSERT_EQ(decode(fullCoal, decoded), 12u);
    EXPECT_EQ(decoded.getCount(), 256);
}

TEST(ItemStackBytes, DecodeTakesOnlyItsOwnBytes) {
    testItems();
    ItemStack target = coal(3);
    // The leading 0 is a whole empty stack, so only 1 byte is taken and the rest is left to the
    // caller. The target's coal is replaced by the empty stack.
    EXPECT_EQ(decode(Bytes{0, 0x41, 0x42}, target), 1u);
    EXPECT_TRUE(target.isEmpty());
    EXPECT_EQ(target.getItem(), nullptr);

    Bytes two = encode(coal(5));
    Bytes second = encode(test::iron(7));
    two.insert(two.end(), second.begin(), second.end());
    ItemStack first;
    // From two stacks laid end to end, only the first stack's 12 bytes are consumed.
    EXPECT_EQ(decode(two, first), 12u);
    EXPECT_EQ(first, coal(5));
}

// Coal has no state, yet its state byte is still read. Any value is accepted, and re-encoding
// writes 0.
TEST(ItemStackBytes, StatelessKindIgnoresItsStateByte) {
    testItems();
    ItemStack decoded;
    ASSERT_EQ(decode(bytesOf(std::string("test:coal\0\x04\x07", 12)), decoded), 12u);
    EXPECT_EQ(encode(decoded), bytesOf(std::string("test:coal\0\x04\0", 12)));
}

// Decoding any cut-off form, down to zero bytes, returns 0 and leaves an empty target, so a stack
// is taken only when all its bytes are present. filledFlask("", 0) covers an empty fluid name.
TEST(ItemStackBytes, EveryProperPrefixFails) {
    testItems();
    std::vector<ItemStack> stacks = {ItemStack(), coal(5), coal(256), wornAxe(2), chargedCell(4999),
                                     filledFlask("main:oil", 1024), filledFlask("", 0)};
    for (const ItemStack& stack : stacks) {
        Bytes bytes = encode(stack);
        SCOPED_TRACE(::testing::PrintToString(stack));
        for (size_t length = 0; length < bytes.size(); ++length) {
            ItemStack target;
            EXPECT_EQ(SerialCodec<ItemStack>::decode(bytes.data(), length, target), 0u) << "prefix " << length;
            EXPECT_TRUE(target.isEmpty());
        }
    }
}

// Each form is refused with 0, and the target keeps its nine coal. Counts are stored minus one, so
// 0x40 means 65 pebbles, one over their 64, and count byte 1 means two axes. 0x89 0x13 is 5001 J,
// one above the 5000 J accepted below. All-0xff bytes and a top byte of 0x80 are negative as
// 32-bit values.
TEST(ItemStackBytes, RefusesWhatNoStackCanHold) {
    testItems();
    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases = {
        {"unknown name", bytesOf(std::string("main:nothing\0\x04\0", 15))},
        {"name without prefix", bytesOf(std::string("coal\0\x04\0", 7))},
        {"name without terminator", bytesOf("test:coal")},
        {"missing state byte", bytesOf(std::string("test:coal\0\x04", 11))},
        {"count above the stack size", bytesOf(std::string("main:pebble\0\x40\0", 14))},
        {"two tools in one stack", bytesOf(std::string("main:testAxe\0\x01\0\0\0\0", 18))},
        {"wear beyond the tool's uses", bytesOf(std::string("main:testAxe\0\0\x09\0\0\0", 18))},
        {"negative wear", bytesOf(std::string("main:testAxe\0\0\xff\xff\xff\xff", 18))},
        {"charge above capacity", bytesOf(std::string("main:testCell\0\0\x89\x13\0\0", 19))},
        {"negative charge", bytesOf(std::string("main:testCell\0\0\0\0\0\x80", 19))},
        {"flask fluid without terminator", bytesOf(std::string("main:testFlask\0\0main:water", 26))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ItemStack target = coal(9);
        EXPECT_EQ(decode(c.bytes, target), 0u);
        EXPECT_EQ(target, coal(9)) << "a refused stack leaves the target alone";
    }
    // The limits themselves are accepted.
    ItemStack pebbles;
    // 0x3f is 64 pebbles, a full pebble stack, and is accepted.
    EXPECT_EQ(decode(bytesOf(std::string("main:pebble\0\x3f\0", 14)), pebbles), 14u);
    EXPECT_EQ(pebbles.getCount(), 64);
    ItemStack cell;
    EXPECT_EQ(decode(bytesOf(std::string("main:testCell\0\0\x88\x13\0\0", 19)), cell), 19u);
    EXPECT_EQ(cell, chargedCell(5000));
}

// serializeInto writes a vector of stacks, and deserialize reads it back whole, consuming all of
// its bytes.
TEST(ItemStackBytes, VectorsOfStacks) {
    testItems();
    std::vector<ItemStack> slots = {coal(5), ItemStack(), wornAxe(1), chargedCell(12), filledFlask("main:petrol", 7)};
    Bytes bytes;
    serializeInto(bytes, slots);
    std::vector<ItemStack> decoded;
    ASSERT_EQ(deserialize(bytes.data(), bytes.size(), decoded), bytes.size());
    EXPECT_EQ(decoded, slots);

    // One bad element refuses the whole vector.
    std::vector<ItemStack> withBad = {coal(5), ItemStack()};
    Bytes bad;
    serializeInto(bad, withBad);
    // The empty stack is the last byte. Removing it and appending a stack of an unknown kind
    // leaves a well-formed vector with one bad element.
    bad.pop_back();  // drop the empty stack's byte ...
    Bytes unknown = bytesOf(std::string("main:nothing\0\0\0", 15));
    bad.insert(bad.end(), unknown.begin(), unknown.end());  // ... and put an unknown kind there
    std::vector<ItemStack> kept = {coal(1)};
    // The whole vector is refused with 0. The target vector keeps its earlier content and does not
    // even take the coal(5) that did decode.
    EXPECT_EQ(deserialize(bad.data(), bad.size(), kept), 0u);
    EXPECT_EQ(kept, std::vector<ItemStack>{coal(1)});
}
