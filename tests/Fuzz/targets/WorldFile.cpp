// "kettlebrim.dat", the world file: seed and block-name table. A world opens
// on it (or refuses to, leaving it as it was), loads and ticks a chunk, and
// closes; a table that decoded keeps its names in their places.
#include <filesystem>
#include <fstream>

#include "Fuzz/FuzzTarget.h"
#include "Fuzz/FuzzWorlds.h"
#include "World/ChunkTree.h"

namespace {

void run(const uint8_t* data, size_t size) {
    fuzz::setUp();
    const std::string directory = fuzz::freshDirectory();
    std::ofstream(directory + "/kettlebrim.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    std::vector<std::string> names;
    const bool decoded = size >= 8 && deserialize(data + 8, size - 8, names) != 0;
    try {
        fuzz::FuzzLocalWorld world(directory);
        fuzz::check(decoded || size < 8, "a damaged world file opened");
        const std::vector<std::string>& table = world.getBlockTable();
        fuzz::check(table.size() >= names.size() && std::equal(names.begin(), names.end(), table.begin()),
                    "the block table lost or moved a name");
        world.getChunkTree()->retain(world, {0, 0, -16, 16, 16, 16});
        world.setBlockAt(1, 1, 1, "main:stone", 0, true);
        world.update();
    } catch (const WorldOpenError&) {
        fuzz::check(!decoded, "a good world file refused");
    }
    fuzz::removeDirectory(directory);
}

std::vector<Bytes> seeds() {
    return {
        serialize(uint64_t(8), std::vector<std::string>{"main:air", "main:stone", "main:dirt", "main:grass"}),
        serialize(uint64_t(0x123456789abcdefull), std::vector<std::string>{}),
        serialize(uint64_t(1), std::vector<std::string>{"main:stone", "mod:unknown", "main:air", "main:stone"}),
    };
}

}  // namespace

KB_FUZZ_TARGET(run, seeds)
