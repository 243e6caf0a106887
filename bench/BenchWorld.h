#pragma once
// The world of the benchmarks: a local world that sends nothing anywhere,
// in a directory of its own that is removed afterwards.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "World/Chunk.h"
#include "World/LocalWorld.h"

namespace bench {

class BenchWorld : public LocalWorld {
public:
    // With airAtOnce its chunks load as empty air at once, on the caller's
    // thread; otherwise from the directory or the generator, as in the game.
    explicit BenchWorld(const std::string& directory, bool airAtOnce = false)
        : LocalWorld(directory), airAtOnce(airAtOnce) {}
    void sendMessageToEntity(uint64_t, const uint8_t*, uint64_t) override {}
    void onPlayerUpdateOver(Player&) override {}
    void sendCreateEntityMessageToClients(std::shared_ptr<Entity>) override {}
    void sendDeleteEntityMessageToClients(uint64_t) override {}
    void beginChunkLoad(std::shared_ptr<Chunk> chunk) override {
        if (airAtOnce) {
            chunk->markLoadingComplete(*this);
        } else {
            LocalWorld::beginChunkLoad(std::move(chunk));
        }
    }

private:
    const bool airAtOnce;
};

// A directory under the system's temporary folder, named after the
// benchmark and the process, removed with everything in it.
class BenchDirectory {
public:
    explicit BenchDirectory(const std::string& name)
        : path(std::filesystem::temp_directory_path() / ("kettlebrim-" + name + "-" + std::to_string(getpid()))) {}
    ~BenchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    const std::filesystem::path path;
};

// Waits until the world's background work is done.
inline void waitIdle(World& world) {
    while (world.isBusy()) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

}  // namespace bench
