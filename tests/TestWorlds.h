#pragma once
// A local world for block and mesh tests, in a temporary directory: its
// chunks load at once, on the calling thread, filled by a function (all air
// by default), and ticks keep a chosen box of chunks retained so that nothing
// goes idle. The block registry must be filled before one is made.
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "Block/BlockRegistry.h"
#include "World/Chunk.h"
#include "World/ChunkTree.h"
#include "Core/WorkerPool.h"
#include "TestSupport.h"
#include "World/LocalWorld.h"

namespace test {

class TestLocalWorld : public LocalWorld {
public:
    using Fill = std::function<void(Chunk&)>;

    explicit TestLocalWorld(const std::string& directory) : LocalWorld(directory) {}
    ~TestLocalWorld() override {
        close();
        while (isBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Keeps every message sent to an entity; with loopback set, also hands
    // it straight back to the entity, as the single-player world does.
    void sendMessageToEntity(uint64_t id, const uint8_t* data, uint64_t length) override {
        sent.emplace_back(data, data + length);
        if (loopback) deliverEntityMessage(id, data, length);
    }
    // Keeps every message a player passes to the world, then handles it.
    void onPlayerMessage(Player& player, const uint8_t* data, uint64_t length) override {
        passed.emplace_back(data, data + length);
        LocalWorld::onPlayerMessage(player, data, length);
    }
    void onPlayerUpdateOver(Player&) override { ++updatesOver; }
    void sendCreateEntityMessageToClients(std::shared_ptr<Entity>) override {}
    void sendDeleteEntityMessageToClients(uint64_t) override {}

    void beginChunkLoad(std::shared_ptr<Chunk> chunk) override {
        if (deferLoads) {
            deferred.push_back(chunk);
            return;
        }
        if (fill) fill(*chunk);
        chunk->markLoadingComplete(*this);
    }

    // Completes the loads held back while deferLoads was set.
    void completeDeferredLoads() {
        std::vector<std::shared_ptr<Chunk>> waiting;
        waiting.swap(deferred);
        for (const auto& chunk : waiting) {
            if (fill) fill(*chunk);
            chunk->markLoadingComplete(*this);
        }
    }

    void onBlockGridUpdated(int x, int y, int z, int id, uint8_t meta) override {
        gridUpdates.push_back({x, y, z, id, meta});
    }

    struct GridUpdate {
        int x, y, z, id;
        uint8_t meta;
        bool operator==(const GridUpdate&) const = default;
    };

    // Loads the chunks meeting the cell box [min, max] (inclusive) and keeps
    // them retained on every tick.
    void loadCells(int x0, int y0, int z0, int x1, int y1, int z1) {
        keep = {x0 & ~15, y0 & ~15, z0 & ~15, (x1 & ~15) + 16, (y1 & ~15) + 16, (z1 & ~15) + 16};
        chunkTree->retain(*this, keep);
    }

    // Runs whole world ticks.
    void runTicks(int count = 1) {
        for (int i = 0; i < count; ++i) {
            chunkTree->retain(*this, keep);
            update();
        }
    }

    // Runs every tick that has signals due, in order, up to and including
    // `target`, skipping the ticks in between (nothing else happens in them
    // that a block test looks at).
    void runSignalsUntil(uint64_t target) {
        while (!signals.empty() && signals.begin()->first <= target) {
            tick = signals.begin()->first - 1;
            runTicks(1);
        }
    }

    // Writes a cell directly (no notification, no hooks), planes included:
    // for setting up a scene.
    void put(int x, int y, int z, const std::string& name, uint8_t meta = 0) {
        setBlockAt(x, y, z, getBlockId(name), meta, false);
    }

    const std::string& nameAt(int x, int y, int z) const { return getBlockAt(x, y, z)->name; }

    Fill fill;
    BoundingBox<int> keep{0, 0, 0, 16, 16, 16};
    bool deferLoads = false;
    std::vector<std::shared_ptr<Chunk>> deferred;
    std::vector<GridUpdate> gridUpdates;
    bool loopback = false;
    std::vector<Bytes> sent;    // every message sent to an entity
    std::vector<Bytes> passed;  // every message a player passed to the world
    int updatesOver = 0;        // player updates that ended
};

// A test world in a fresh temporary directory, with the worker pool started.
struct WorldInTempDir {
    WorldInTempDir() : world((initAsync(), dir.path().string())) {}
    TempDir dir;
    TestLocalWorld world;
};

// A client's world without chunks: not local; what its entities send waits
// in `outbox` (entity id and bytes) for the test to deliver or inspect.
class ClientTestWorld : public World {
public:
    struct Sent {
        uint64_t entity;
        Bytes bytes;
        uint32_t type() const {
            uint32_t value = 0;
            if (bytes.size() >= 4) deserialize(bytes.data(), 4, value);
            return value;
        }
    };

    void close() override {}
    void update() override {}
    void sendMessageToEntity(uint64_t id, const uint8_t* data, uint64_t length) override {
        outbox.push_back({id, Bytes(data, data + length)});
    }
    bool isLocal() override { return false; }
    void beginChunkLoad(std::shared_ptr<Chunk>) override {}
    void onPlayerUpdateOver(Player&) override {}
    void sendCreateEntityMessageToClients(std::shared_ptr<Entity>) override {}
    void sendDeleteEntityMessageToClients(uint64_t) override {}
    void onPlayerMessage(Player&, const uint8_t*, uint64_t) override {}

    std::deque<Sent> outbox;
};

}  // namespace test
