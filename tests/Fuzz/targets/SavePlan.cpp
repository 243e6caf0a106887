// "plan.dat" of a world directory that may come from anywhere: a world opens
// on it, replaying the plan or rolling it back, and then saves again.
#include <filesystem>
#include <fstream>

#include "Fuzz/FuzzTarget.h"
#include "World/DataUpdatePlanner.h"
#include "World/WorldDataManager.h"

namespace {

void run(const uint8_t* data, size_t size) {
    fuzz::setUp();
    const std::string directory = fuzz::freshDirectory();
    {
        std::ofstream(directory + "/plan.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(data), std::streamsize(size));
        WorldDataManager world(directory);
        fuzz::check(!std::filesystem::exists(directory + "/plan.dat"), "a plan outlives the opening");
        // The world's own files can still be saved beside whatever the plan wrote.
        world.update({{"kettlebrim.dat", Bytes(300, 1)},
                      {"dynamic.dat", Bytes(20, 2)},
                      {"chunks/x0/y0/z0/grid.dat", Bytes(20480, 3)},
                      {"players/alice.dat", Bytes(10, 4)}});
        Bytes read;
        fuzz::check(world.read("chunks/x0/y0/z0/grid.dat", read) && read == Bytes(20480, 3),
                    "a saved file does not read back");
    }
    fuzz::removeDirectory(directory);
}

std::vector<Bytes> seeds() {
    return {
        WorldDataManager::encodePlan({{"kettlebrim.dat", Bytes(300, 1)}, {"dynamic.dat", Bytes(16, 0)}}),
        WorldDataManager::encodePlan({{"chunks/x0/y-16/z32/grid.dat", Bytes(20480, 5)},
                                      {"chunks/x0/y-16/z32/machine_x1_y-15_z40.dat", Bytes(40, 6)},
                                      {"singleplayer.dat", Bytes()}}),
        WorldDataManager::encodePlan({{"players/bob.dat", Bytes(60, 7)}}),
        WorldDataManager::encodePlan({}),
    };
}

}  // namespace

KB_FUZZ_TARGET(run, seeds)
