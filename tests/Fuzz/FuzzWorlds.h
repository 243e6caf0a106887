#pragma once
// Worlds for the fuzz targets, each in its own directory. Their chunks load
// at once on the calling thread (stone below z 0, air above) unless the
// world's own loading is asked for; going away, they close and wait for their
// last save.
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "World/Chunk.h"
#include "World/LocalWorld.h"
#include "World/SinglePlayerWorld.h"

namespace fuzz {

inline void fillGround(LocalWorld& world, Chunk& chunk) {
    const int stone = world.getBlockId("main:stone");
    for (int z = 0; z < Chunk::size; ++z) {
        const int id = chunk.origin.z + z < 0 ? stone : 0;
        for (int y = 0; y < Chunk::size; ++y) {
            for (int x = 0; x < Chunk::size; ++x) chunk.at(x, y, z) = id;
        }
    }
}

template <typename Base>
class InstantWorld : public Base {
public:
    explicit InstantWorld(const std::string& directory, bool ownLoading = false)
        : Base(directory), ownLoading(ownLoading) {}
    ~InstantWorld() override {
        this->closing.store(true);
        this->close();
        while (this->isBusy()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }

    void beginChunkLoad(std::shared_ptr<Chunk> chunk) override {
        if (ownLoading) {
            Base::beginChunkLoad(chunk);
            return;
        }
        fillGround(*this, *chunk);
        chunk->markLoadingComplete(*this);
    }

    // Lets the loading jobs under way finish.
    void waitIdle() {
        for (int i = 0; i < 20000 && this->isBusy(); ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }

private:
    const bool ownLoading;
};

class PlainLocalWorld : public LocalWorld {
public:
    using LocalWorld::LocalWorld;
    void sendMessageToEntity(uint64_t id, const uint8_t* data, uint64_t length) override {
        deliverEntityMessage(id, data, length);
    }
    void onPlayerUpdateOver(Player&) override {}
    void sendCreateEntityMessageToClients(std::shared_ptr<Entity>) override {}
    void sendDeleteEntityMessageToClients(uint64_t) override {}
};

using FuzzLocalWorld = InstantWorld<PlainLocalWorld>;
using FuzzPlayerWorld = InstantWorld<SinglePlayerWorld>;

}  // namespace fuzz
