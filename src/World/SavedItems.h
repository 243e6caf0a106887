#pragma once
// The dropped items of a local world, kept over a restart in the world's file
// "items.dat": every save writes the items as they are at that tick, with
// their ages; the world reads them at its opening and puts them back at its
// first tick. An item still lives five minutes in all, counted while the
// world runs.
//
// The file: an int32 count, then per item an int32 length and that many
// bytes: the item's age in milliseconds (uint32), then its state bytes
// (ItemEntity::serializeState: position, velocity, stack). A record that does
// not decode whole, holds no items, lies outside the world, holds a value
// that is not a number, or is five minutes old, is left out; a file that ends
// early gives the items before the end. A file with bytes after its counted
// records is damaged too (the counted records are used).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Serial.h"

class ItemEntity;
class LocalWorld;
class World;

namespace savedItems {

inline constexpr const char* fileName = "items.dat";

// The file's content for the world's items now, in the order of their ids,
// then the items `alsoDropped` (dropped in what is saved, not yet in the
// world); empty when there are none.
Bytes encode(World& world, uint32_t nowMs, const std::vector<ItemEntity*>& alsoDropped = {});

// The file as the world's opening read it, until the items are put back.
struct Decoded {
    struct Item {
        std::shared_ptr<ItemEntity> read;  // position, velocity, stack (no id yet)
        uint32_t age = 0;                  // milliseconds, less than five minutes
    };
    std::vector<Item> items;  // in the order of the file
    bool damaged = false;     // something was left out (not for age alone), or bytes follow the records
};
Decoded decode(World& world, const Bytes& bytes);

// Puts the decoded items into the world under new ids and announces them to
// its clients; how many.
size_t restore(LocalWorld& world, const Decoded& decoded, uint32_t nowMs);

}  // namespace savedItems
