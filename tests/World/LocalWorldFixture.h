#pragma once
// A local world in a temporary directory, with the test blocks registered.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "WorldFixtures.h"

namespace test {

class LocalWorldFixture : public ::testing::Test {
protected:
    void SetUp() override {
        testBlocks();
        events().clear();
        open();
    }
    void TearDown() override {
        RecordingBlock::signalHook = nullptr;
        DroppingBlock::drops.clear();  // stacks must go before the item registry
        close();
    }
    void open() { world = std::make_unique<RecordingWorld>((dir.path() / "world").string()); }
    void close() {
        if (!world) return;
        waitIdle(*world);
        world.reset();
    }
    // A loaded chunk at the origin whose cells are all `blockName`.
    std::shared_ptr<Chunk> filledChunk(int x, int y, int z, const std::string& blockName) {
        auto chunk = loadChunk(*world, x, y, z);
        int id = world->getBlockId(blockName);
        for (int i = 0; i < Chunk::numCells; ++i) chunk->ids[i] = id;
        for (int i = 0; i < Chunk::numCells; ++i) chunk->metas[i] = 0;
        return chunk;
    }
    bool staged(const std::string& name) {
        Bytes bytes;
        return world->planner.read(name, world->dataManager, bytes) && !bytes.empty();
    }
    // Drops everything staged, as if a save had written it.
    void discardStaged() {
        auto batch = world->planner.unpack();
        world->planner.saveFinished(batch);
    }
    int id(const std::string& name) { return world->getBlockId(name); }

    TempDir dir;
    std::unique_ptr<RecordingWorld> world;
};

}  // namespace test
