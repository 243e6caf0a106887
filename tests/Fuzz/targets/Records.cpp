// The byte encoding of records, with the argument lists the game decodes from
// files and peers: every value decoded must encode back to the bytes it used.
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include "Fuzz/FuzzTarget.h"
#include "Item/ItemStack.h"
#include "World/LocalWorld.h"

namespace {

// Decodes Values into a default tuple. Zero used means the decode was rejected. Otherwise it
// encodes the values, decodes that encoding into a fresh tuple and encodes again. The second
// decode must consume the whole encoding, and both encodings must be equal; the input bytes
// themselves are not compared.
template <typename... Values>
void roundTrip(const uint8_t* data, size_t size) {
    std::tuple<Values...> values;
    // std::apply unpacks the tuple into references, so deserialize fills each element in order.
    const uint64_t used = std::apply([&](Values&... v) { return deserialize(data, size, v...); }, values);
    if (used == 0) return;
    fuzz::check(used <= size, "decoding used more bytes than it had");
    const Bytes again = std::apply([](const Values&... v) { return serialize(v...); }, values);
    // A fresh tuple, so no value from the first decode can leak into the second.
    std::tuple<Values...> second;
    const uint64_t usedAgain =
        std::apply([&](Values&... v) { return deserialize(again.data(), again.size(), v...); }, second);
    fuzz::check(usedAgain == again.size(), "a decoded record does not decode again");
    fuzz::check(std::apply([](const Values&... v) { return serialize(v...); }, second) == again,
                "a decoded record changes when encoded again");
}

// The first byte picks the record shape, and the remaining bytes are that record's encoding.
void run(const uint8_t* data, size_t size) {
    fuzz::setUp();
    // An empty input has no selector byte to read.
    if (size == 0) return;
    const uint8_t* rest = data + 1;
    const size_t restSize = size - 1;
    // Any byte maps to one of seven cases: for example, 13 % 7 = 6 picks the default case, and 7 %
    // 7 = 0 picks case 0.
    switch (data[0] % 7) {
    case 0: roundTrip<std::string, int32_t>(rest, restSize); break;
    case 1: roundTrip<std::vector<ItemStack>, std::string>(rest, restSize); break;
    case 2: roundTrip<std::vector<ItemStack>, ItemStack, int32_t>(rest, restSize); break;
    case 3: roundTrip<uint64_t, std::vector<std::string>>(rest, restSize); break;
    case 4: roundTrip<uint64_t, int32_t, LocalWorld::SignalMap>(rest, restSize); break;
    case 5: roundTrip<uint64_t, std::string, uint32_t, ItemStack>(rest, restSize); break;
    // A name followed by a NestedPayload is not re-encoded. The only rule checked is that a decode
    // either fails or uses every remaining byte.
    default: {
        std::string name;
        NestedPayload payload;
        const uint64_t used = deserialize(rest, restSize, name, payload);
        fuzz::check(used == 0 || used == restSize, "a nested payload leaves bytes behind");
        break;
    }
    }
}

// One seed per case, each starting with the tag byte that selects that case.
std::vector<Bytes> seeds() {
    fuzz::setUp();
    auto tagged = [](uint8_t tag, Bytes bytes) {
        bytes.insert(bytes.begin(), tag);
        return bytes;
    };
    LocalWorld::SignalMap signals;
    signals[5] = {{1, 2, 3, 4}};
    // Several signal lists under one key, including a value near the bottom of the int32 range.
    signals[9] = {{-5, 6, INT32_MIN + 16, 8}, {9, 10, 11, 12}};
    const ItemStack coal("main:coal", 12);
    return {
        tagged(0, serialize(std::string("main:water"), int32_t(1000))),
        tagged(1, serialize(std::vector<ItemStack>{coal, ItemStack(), ItemStack("main:copperWire", 3)},
                            std::string("alice"))),
        tagged(2, serialize(std::vector<ItemStack>{coal}, ItemStack("main:stone", 256), int32_t(7))),
        tagged(3, serialize(uint64_t(1234), std::vector<std::string>{"main:air", "main:stone", "main:dirt"})),
        tagged(4, serialize(uint64_t(77), int32_t(3600), signals)),
        tagged(5, serialize(uint64_t(3), std::string("main:PlayerInventoryController"), uint32_t(4), coal)),
        tagged(6, serialize(std::string("chunk"), uint32_t(0xdeadbeef))),
    };
}

}  // namespace

KB_FUZZ_TARGET(run, seeds)
