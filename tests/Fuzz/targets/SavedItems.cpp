// "items.dat": the dropped items kept over a restart. A world opens on it,
// puts back what decodes, lets the items fall and wait for a few ticks and
// writes them again when it closes; what it wrote must read back whole.
#include <filesystem>
#include <fstream>

#include "Core/Clock.h"
#include "Fuzz/FuzzTarget.h"
#include "Fuzz/FuzzWorlds.h"
#include "Item/ItemStack.h"
#include "World/ItemEntity.h"
#include "World/SavedItems.h"

namespace {

size_t itemsIn(LocalWorld& world) {
    size_t count = 0;
    for (auto& [id, entity] : world.entities) count += dynamic_cast<ItemEntity*>(entity.get()) != nullptr;
    return count;
}

void run(const uint8_t* data, size_t size) {
    fuzz::setUp();
    ManualClock clock(1000000);  // no item comes of age between the two worlds
    const std::string directory = fuzz::freshWorldDirectory();
    std::ofstream(directory + "/" + savedItems::fileName, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    size_t before = 0;
    {
        fuzz::FuzzLocalWorld world(directory);
        for (int tick = 0; tick < 4; ++tick) {
            world.update();
            world.waitIdle();
        }
        before = itemsIn(world);
    }
    {
        fuzz::FuzzLocalWorld world(directory);
        world.update();
        fuzz::check(itemsIn(world) == before, "the items written do not all come back");
    }
    fuzz::removeDirectory(directory);
}

Bytes record(uint32_t age, double x, double y, double z, float vz, const ItemStack& stack) {
    Bytes bytes = serialize(age, x, y, z, 0.0f, 0.0f, vz, stack);
    Bytes out = serialize(int32_t(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

std::vector<Bytes> seeds() {
    fuzz::setUp();
    Bytes two = serialize(int32_t(2));
    for (const Bytes& r : {record(1000, 5.5, 5.5, 0.25, 0, ItemStack("main:coal", 3)),
                           record(0, -20.5, 3.5, 40.0, -0.5f, ItemStack("main:ironPickaxe", 1))}) {
        two.insert(two.end(), r.begin(), r.end());
    }
    Bytes one = serialize(int32_t(1));
    const Bytes last = record(299999, 2147483000.5, -2147483000.5, 7.5, 0, ItemStack("main:battery", 1));
    one.insert(one.end(), last.begin(), last.end());
    return {two, one, serialize(int32_t(0))};
}

}  // namespace

KB_FUZZ_TARGET(run, seeds)
