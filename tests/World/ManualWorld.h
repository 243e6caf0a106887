#pragma once
// A world whose chunk loads do not run by themselves: beginChunkLoad only
// records the chunk, and the test completes it when it wants.
#include <memory>
#include <mutex>
#include <vector>

#include "World/Chunk.h"
#include "World/World.h"

namespace test {

class ManualWorld : public World {
public:
    ManualWorld();

    void close() override {}
    void update() override {}
    void sendMessageToEntity(uint64_t, const uint8_t*, uint64_t) override {}
    bool isLocal() override { return false; }
    void beginChunkLoad(std::shared_ptr<Chunk> chunk) override;
    void onPlayerUpdateOver(Player&) override {}
    void sendCreateEntityMessageToClients(std::shared_ptr<Entity>) override {}
    void sendDeleteEntityMessageToClients(uint64_t) override {}
    void onPlayerMessage(Player&, const uint8_t*, uint64_t) override {}

    // Loads begun, in order (guarded: concurrent creators call beginChunkLoad).
    std::vector<std::shared_ptr<Chunk>> loads();
    // Each load as its origin, "x y z".
    std::vector<std::string> loadOrigins();
    // Makes the chunk at the origin and completes its load at once.
    std::shared_ptr<Chunk> makeLoaded(int x, int y, int z);
    bool loadingFlagSetAtBegin = true;

private:
    std::mutex mutex;
    std::vector<std::shared_ptr<Chunk>> begun;
};

}  // namespace test
