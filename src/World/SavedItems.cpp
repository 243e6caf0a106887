/*
 * Saves and reloads the world's dropped items. encode collects the world's live, non-empty item
 * entities sorted by id, appends the extra dropped ones, and writes each as a length-prefixed
 * record of its age followed by its state. decode walks the count and the lengths, rebuilding each
 * record into an item without an id and flagging anything it leaves out. restore then puts those
 * items into the world and takes the Decoded items as decode returned them.
 */
#include "World/SavedItems.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "World/ItemEntity.h"
#include "World/LocalWorld.h"
#include "World/WorldRange.h"

namespace savedItems {

namespace {

// An item with a non-finite or out-of-range coordinate, a non-finite velocity or an empty stack is
// refused.
bool isSound(const ItemEntity& item) {
    for (int axis = 0; axis < 3; ++axis) {
        if (!std::isfinite(item.position[axis]) || !worldRange::containsPosition(item.position[axis])) return false;
        if (!std::isfinite(item.velocity[axis])) return false;
    }
    return !item.stack.isEmpty();
}

// The item of one record (its age in `age`), or null when the record is not
// a whole, sound one.
std::shared_ptr<ItemEntity> decodeRecord(World& world, const uint8_t* data, uint64_t size, uint32_t& age) {
    if (serial::decodeOne(data, size, age) == 0) return nullptr;
    auto item = std::make_shared<ItemEntity>(world, "main:itemEntity", 0);
    // The state must use exactly the bytes after the 4-byte age; trailing bytes make the record
    // unsound.
    if (item->deserializeState(data + 4, size - 4) != size - 4 || !isSound(*item)) return nullptr;
    return item;
}

}  // namespace

Bytes encode(World& world, uint32_t nowMs, const std::vector<ItemEntity*>& alsoDropped) {
    std::vector<ItemEntity*> items;
    auto keeps = [nowMs](const ItemEntity* item) {
        // An item whose age has reached the lifetime is not saved, so it does not come back.
        return item && !item->stack.isEmpty() && item->age(nowMs) < ItemEntity::lifetimeMs;
    };
    for (const auto& [id, entity] : world.entities) {
        auto* item = dynamic_cast<ItemEntity*>(entity.get());
        if (keeps(item)) items.push_back(item);
    }
    // Sorting only the world's items fixes their file order by id; the extra items follow in the
    // order given.
    std::sort(items.begin(), items.end(), [](const ItemEntity* a, const ItemEntity* b) { return a->id < b->id; });
    for (ItemEntity* item : alsoDropped) {
        if (keeps(item)) items.push_back(item);
    }
    if (items.empty()) return {};
    Bytes out;
    serializeInto(out, int32_t(items.size()));
    Bytes record;
    for (ItemEntity* item : items) {
        record.clear();
        // Each record is built on its own so that its length can be written before it.
        serializeInto(record, item->age(nowMs));
        item->serializeState(record);
        serializeInto(out, int32_t(record.size()));
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

Decoded decode(World& world, const Bytes& bytes) {
    const uint8_t* data = bytes.data();
    const uint64_t size = bytes.size();
    int32_t count = 0;
    uint64_t position = serial::decodeOne(data, size, count);
    Decoded result;
    // An empty file is not damaged, and an unreadable count leaves zero records.
    result.damaged = !bytes.empty() && (position == 0 || count < 0);
    for (int32_t i = 0; i < count; ++i) {
        int32_t length = 0;
        if (serial::decodeOne(data + position, size - position, length) == 0 || length < 0 ||
            uint64_t(length) > size - position - 4) {
            result.damaged = true;  // ends early
            break;
        }
        position += 4;
        uint32_t age = 0;
        std::shared_ptr<ItemEntity> read = decodeRecord(world, data + position, uint64_t(length), age);
        // The position moves past a bad record too, so the records after it are still read.
        position += uint64_t(length);
        if (!read) {
            result.damaged = true;
            continue;
        }
        // An expired record is dropped without counting as damage.
        if (age >= ItemEntity::lifetimeMs) continue;
        result.items.push_back({std::move(read), age});
    }
    // Bytes after the counted records (a count too small): records the
    // count leaves out, which a save would write over.
    if (!result.damaged && position < size) result.damaged = true;
    return result;
}

size_t restore(LocalWorld& world, const Decoded& decoded, uint32_t nowMs) {
    for (const Decoded::Item& saved : decoded.items) {
        // Ids are never reused: the item comes back under a new one.
        auto item = std::make_shared<ItemEntity>(world, saved.read->type, world.allocEntityId());
        item->position = saved.read->position;
        item->velocity = saved.read->velocity;
        item->stack = saved.read->stack;
        // Setting the spawn time back by the saved age keeps the item's age: now 10000 with age
        // 4000 gives a spawn time of 6000.
        item->spawnTime = nowMs - saved.age;
        world.entities.emplace(item->id, item);
        world.sendCreateEntityMessageToClients(item);
    }
    return decoded.items.size();
}

}  // namespace savedItems
