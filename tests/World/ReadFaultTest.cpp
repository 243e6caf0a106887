// Files that are intact but cannot be read right now (no free descriptor, a
// permission or read error, a name that vanished after it was listed, a world
// folder that went away): neither damage nor "never saved". The chunk waits,
// as any chunk still loading, nothing is made or saved in its place, and it
// loads with its builds once the file can be read again.
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "Core/Log.h"
#include "FileOpsRecorder.h"
#include "World/Chunk.h"
#include "World/Player.h"
#include "WorldGen/WorldGenerator.h"
#include "LocalWorldFixture.h"

namespace fs = std::filesystem;
using Call = test::FaultyFileOps::Call;

namespace {

size_t count(const std::string& text, const std::string& part) {
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
    return found;
}

class ReadFaults : public test::LocalWorldFixture {
protected:
    void TearDown() override {
        LocalWorldFixture::TearDown();
        Log::close();
        fs::current_path(previous);
    }
    fs::path file(const std::string& name) { return dir.path() / "world" / name; }
    // A save now, after any background save has ended (one at a time).
    void saveNow() {
        while (world->saving.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        auto batch = world->planner.unpack();
        ASSERT_TRUE(world->dataManager.update(*batch).ok);
        world->planner.saveFinished(batch);
    }
    // Closes the world and opens it again with the log going to a file.
    void reopen() {
        close();
        fs::current_path(dir.path());
        Log::init();
        open();
    }
    std::string log() {
        Log::close();
        std::string text = test::readFile(dir.path() / "kettlebrim-client.log");
        Log::init();
        return text;
    }
    // Ticks (asking for the chunk each time, as a player near it does) for
    // `milliseconds`; true when the chunk stopped loading.
    bool tickAskingFor(const glm::ivec3& origin, int milliseconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            std::shared_ptr<Chunk> chunk = world->getChunk(origin.x, origin.y, origin.z, true, false);
            if (chunk && !chunk->isLoading()) return true;
            world->update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // A stored chunk at the origin: dirt, with stone in three cells.
    Bytes storeBuilds(const glm::ivec3& origin) {
        auto chunk = filledChunk(origin.x, origin.y, origin.z, "test:dirt");
        for (int i = 0; i < 3; ++i) chunk->at(i, 2 * i, 3 * i) = uint16_t(id("test:stone"));
        Bytes grid;
        chunk->toGridBytes(grid);
        chunk.reset();
        world->planner.write(LocalWorld::chunkDirectory(origin.x, origin.y, origin.z) + "/grid.dat", grid);
        saveNow();
        return grid;
    }
    Bytes cellsOf(const glm::ivec3& origin) {
        Bytes grid;
        world->getChunk(origin.x, origin.y, origin.z, false, true)->toGridBytes(grid);
        return grid;
    }

    // A save that fails, its files pending again.
    void failingSave() {
        while (world->saving.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        auto batch = world->planner.unpack();
        EXPECT_FALSE(world->dataManager.update(*batch).ok);
        world->planner.saveFailed(batch);
    }

    const fs::path previous = fs::current_path();
};

TEST_F(ReadFaults, AnIntactGridThatCannotBeReadNowWaitsAndLoadsWithItsBuildsOnceItCan) {
    const glm::ivec3 origin(16, 0, -16);
    const Bytes grid = storeBuilds(origin);
    const std::string gridName = "chunks/x16/y0/z-16/grid.dat.gz";
    struct Case {
        const char* what;
        Call call;
        int error;
    };
    // A passing fault on every call that reads; ENOENT on the open of a file
    // that is still listed (as when it vanishes between listing and open).
    const Case cases[] = {
        {"no free descriptor", Call::OpenRead, EMFILE},
        {"no permission", Call::OpenRead, EACCES},
        {"a read error", Call::Read, EIO},
        {"gone after the listing", Call::OpenRead, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reopen();
        world->loadRetryDelay = std::chrono::milliseconds(20);
        world->loadRetryGap = std::chrono::hours(1);  // only the delay retries here
        const std::string stored = test::readFile(file(gridName));
        std::atomic<int> attempts{0};
        std::atomic<bool> failing{true};
        test::FaultyFileOps faults([&](Call call, const std::string& path) {
            if (!failing || call != c.call || path.find("/chunks/x16/y0/z-16/grid.dat") == std::string::npos) {
                return 0;
            }
            ++attempts;
            return c.error;
        });
        EXPECT_FALSE(tickAskingFor(origin, 300)) << "the chunk waits";
        std::shared_ptr<Chunk> waiting = world->getChunk(origin.x, origin.y, origin.z, false, true);
        ASSERT_NE(waiting, nullptr);
        EXPECT_TRUE(waiting->isLoading());
        // Tried again after a short delay, but not spinning: 300 ms at 20 ms.
        EXPECT_GE(attempts.load(), 3);
        EXPECT_LE(attempts.load(), 2 * (300 / 20 + 2));
        EXPECT_FALSE(world->setBlockAt(origin.x + 1, 1, origin.z + 1, "test:stone", 0, false)) << "no edit lands";
        // A save meanwhile writes nothing over the file.
        world->update();
        saveNow();
        EXPECT_EQ(test::readFile(file(gridName)), stored);
        EXPECT_FALSE(fs::exists(file("chunks/x16/y0/z-16/grid.dat.damaged.gz")));
        EXPECT_FALSE(fs::exists(file("chunks/x16/y0/z-16/grid.dat")));
        const std::string logText = log();
        EXPECT_EQ(count(logText, "[ERROR] The file '" + file("chunks/x16/y0/z-16/grid.dat").string() +
                                     "' cannot be read: " + std::strerror(c.error)),
                  1u)
            << "once per file and kind\n"
            << logText;
        EXPECT_EQ(logText.find("damaged"), std::string::npos) << logText;

        // The fault clears: the next try loads the builds.
        failing = false;
        ASSERT_TRUE(tickAskingFor(origin, 5000));
        EXPECT_EQ(cellsOf(origin), grid);
        EXPECT_EQ(world->failedLoadCount(), 0u);
    }
}

TEST_F(ReadFaults, AChunkWhoseLoadFailedIsTriedAgainWhenAskedFor) {
    const glm::ivec3 origin(0, 0, 0);
    const Bytes grid = storeBuilds(origin);
    reopen();
    world->loadRetryDelay = std::chrono::hours(1);  // only a request retries
    world->loadRetryGap = std::chrono::milliseconds(0);
    std::atomic<bool> failing{true};
    test::FaultyFileOps faults([&](Call call, const std::string& path) {
        return failing && call == Call::OpenRead && path.find("/chunks/x0/y0/z0/") != std::string::npos ? EIO : 0;
    });
    EXPECT_FALSE(tickAskingFor(origin, 100));
    failing = false;
    // Ticks alone do not retry it (an hour's delay); asking for it does.
    for (int i = 0; i < 20; ++i) world->update();
    EXPECT_TRUE(world->getChunk(origin.x, origin.y, origin.z, false, true)->isLoading());
    ASSERT_TRUE(tickAskingFor(origin, 5000));
    EXPECT_EQ(cellsOf(origin), grid);
}

TEST_F(ReadFaults, AMachineFileThatCannotBeReadKeepsItsChunkWaitingAndNoMachineIsMade) {
    auto chunk = filledChunk(0, 0, 0, "main:air");
    chunk->at(3, 4, 5) = uint16_t(id("main:testMachine"));
    Bytes grid;
    chunk->toGridBytes(grid);
    chunk.reset();
    const std::string machineFile = LocalWorld::machineFileName(0, 0, 0, 3, 4, 5);
    world->planner.write("chunks/x0/y0/z0/grid.dat", grid);
    world->planner.write(machineFile, Bytes{1, 2, 3, 4, 5});
    saveNow();
    reopen();
    world->loadRetryDelay = std::chrono::milliseconds(20);
    std::atomic<bool> failing{true};
    test::FaultyFileOps faults([&](Call call, const std::string& path) {
        return failing && call == Call::Read && path.ends_with(machineFile) ? EIO : 0;
    });
    test::events().clear();
    EXPECT_FALSE(tickAskingFor({0, 0, 0}, 200));
    EXPECT_TRUE(test::events().empty()) << "no machine made";
    world->update();
    saveNow();
    EXPECT_EQ(test::readFile(file(machineFile)), std::string("\x01\x02\x03\x04\x05", 5));
    failing = false;
    ASSERT_TRUE(tickAskingFor({0, 0, 0}, 5000));
    EXPECT_EQ(test::events().front(), "machine made 3 4 5");
    auto machine = std::dynamic_pointer_cast<test::TestMachine>(world->getMachine(3, 4, 5));
    ASSERT_NE(machine, nullptr);
    EXPECT_EQ(machine->savedState, (Bytes{1, 2, 3, 4, 5}));
}

TEST_F(ReadFaults, APlayerFileThatCannotBeReadIsNotStartedAnew) {
    const std::string name = "players/alice.dat";
    world->planner.write(name, Bytes(40, 9));
    saveNow();
    reopen();
    std::atomic<bool> failing{true};
    test::FaultyFileOps faults([&](Call call, const std::string& path) {
        return failing && call == Call::OpenRead && path.ends_with(name) ? EACCES : 0;
    });
    auto player = std::make_shared<Player>(*world, "main:player", world->allocEntityId(), "alice");
    EXPECT_EQ(world->loadPlayerState(name, *player), LocalWorld::PlayerFileState::Unreadable);
    EXPECT_EQ(world->loadPlayerState(name, *player), LocalWorld::PlayerFileState::Unreadable);
    EXPECT_EQ(test::readFile(file(name)), std::string(40, 9));
    EXPECT_FALSE(fs::exists(file(name + ".damaged")));
    const std::string logText = log();
    EXPECT_EQ(count(logText, "[ERROR] The player file '" + file(name).string() + "' cannot be read: Permission denied"),
              1u)
        << logText;
}

// The world's folder moved away (an unmounted disk, an operator's mistake)
// while a player walks to a chunk that is not in memory: nothing of it is
// generated, no edit lands there, and once the folder is back the chunk
// loads with its builds, which survive a restart.
TEST_F(ReadFaults, AWorldFolderThatWentAwayIsNotAWorldOfFreshTerrain) {
    const glm::ivec3 far(48, 0, 0), near(0, 0, 0);
    const Bytes builds = storeBuilds(far);
    filledChunk(near.x, near.y, near.z, "test:dirt");
    world->update();
    world->close();
    reopen();
    world->loadRetryDelay = std::chrono::milliseconds(20);
    test::loadChunk(*world, near.x, near.y, near.z);

    fs::rename(dir.path() / "world", dir.path() / "world-away");
    EXPECT_FALSE(tickAskingFor(far, 300));
    EXPECT_FALSE(world->setBlockAt(far.x + 5, 5, 5, "test:stone", 0, false)) << "refused while it is away";
    // An edit of a chunk in memory is kept, and saved once the folder is back.
    ASSERT_TRUE(world->setBlockAt(1, 1, 1, "test:stone", 0, false));
    world->update();
    failingSave();
    // Another folder in its place (a mount point left behind) is not the
    // world either: nothing is read from it or saved into it.
    fs::create_directories(dir.path() / "world");
    EXPECT_FALSE(tickAskingFor(far, 100));
    failingSave();
    EXPECT_TRUE(fs::is_empty(dir.path() / "world"));
    fs::remove(dir.path() / "world");

    fs::rename(dir.path() / "world-away", dir.path() / "world");
    ASSERT_TRUE(tickAskingFor(far, 5000));
    EXPECT_EQ(cellsOf(far), builds);
    ASSERT_TRUE(world->setBlockAt(far.x + 5, 5, 5, "test:stone", 0, false));
    world->update();
    world->close();
    test::waitIdle(*world);
    EXPECT_TRUE(world->finalSaveSucceeded());

    // After a restart: the builds, the edit made once it was back, and the
    // edit of the chunk in memory.
    reopen();
    test::loadChunk(*world, far.x, far.y, far.z);
    test::loadChunk(*world, near.x, near.y, near.z);
    Bytes expected = builds;
    {
        Chunk edited(std::weak_ptr<ChunkTree>(), far.x, far.y, far.z);
        edited.assignGridBytes(builds);
        edited.at(5, 5, 5) = uint16_t(id("test:stone"));
        edited.toGridBytes(expected);
    }
    EXPECT_EQ(cellsOf(far), expected);
    EXPECT_EQ(world->getBlockAt(1, 1, 1)->name, "test:stone");
}

}  // namespace
