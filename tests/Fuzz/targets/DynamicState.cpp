// "dynamic.dat": tick, time of day and the scheduled signals. A world opens
// on it and ticks until every signal due soon was delivered, loading (and
// generating) the chunks they name, wherever they lie.
#include <filesystem>
#include <fstream>

#include "Fuzz/FuzzTarget.h"
#include "Fuzz/FuzzWorlds.h"

namespace {

void run(const uint8_t* data, size_t size) {
    fuzz::setUp();
    const std::string directory = fuzz::freshWorldDirectory();
    std::ofstream(directory + "/dynamic.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    {
        fuzz::FuzzLocalWorld world(directory, true);
        for (int tick = 0; tick < 6; ++tick) {
            world.update();
            world.waitIdle();
        }
    }
    fuzz::removeDirectory(directory);
}

std::vector<Bytes> seeds() {
    LocalWorld::SignalMap signals;
    signals[1] = {{1, 2, 3, 4}, {-17, 40, -3, 0}};
    signals[3] = {{INT32_MAX - 16, 0, INT32_MIN + 16, 1}};
    signals[700] = {{5, 6, 7, 8}};
    return {serialize(uint64_t(0), int32_t(3600), signals), serialize(uint64_t(123456), int32_t(86399)),
            serialize(uint64_t(9), int32_t(0), LocalWorld::SignalMap{{10, {{0, 0, 0, 1}}}})};
}

}  // namespace

KB_FUZZ_TARGET(run, seeds)
