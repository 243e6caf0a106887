// Saves that cannot be written (a full disk, a read-only disk) while the
// player builds: each is abandoned with the disk as the last complete save
// left it, said once per kind in the log and in the player's chat, and tried
// again at the next interval; once the disk takes writes again the next save
// writes every edit. A final save that fails says so and leaves the last
// complete save.
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "Core/Clock.h"
#include "Core/Log.h"
#include "Core/Settings.h"
#include "World/Chunk.h"
#include "World/ChunkTree.h"
#include "World/Player.h"
#include "World/SinglePlayerWorld.h"
#include "FileOpsRecorder.h"
#include "WorldFixtures.h"

namespace fs = std::filesystem;
using Call = test::FaultyFileOps::Call;

namespace {

enum class Fault { None, PlanSpace, DataSpace, ReadOnly };

class SaveFailure : public ::testing::Test {
protected:
    void SetUp() override {
        test::testBlocks();
        settings.viewDistance = 2;
        fs::current_path(dir.path());
        Log::init();
        open();
    }
    void TearDown() override {
        close();
        Log::close();
        fs::current_path(previous);
    }
    const fs::path previous = fs::current_path();
    void open() {
        world = std::make_shared<SinglePlayerWorld>("world");
        // Ticks until the chunk the edits go to has loaded.
        const glm::dvec3 at = world->getThePlayer()->position;
        origin = glm::ivec3(int(std::floor(at.x / 16)) * 16, int(std::floor(at.y / 16)) * 16,
                            int(std::floor(at.z / 16)) * 16);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!world->isChunkLoaded(origin.x, origin.y, origin.z)) {
            world->update();
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void close() {
        if (!world) return;
        test::closeWorld(*world);
        world.reset();
    }
    // A cell of the loaded chunk, set to `block` (an edit the next save holds).
    void edit(int n, const std::string& block) {
        ASSERT_TRUE(world->setBlockAt(origin.x + n % 16, origin.y + n / 16, origin.z + 15, block, 0, false));
    }
    // One background save at the usual place in a tick, as if its interval
    // had passed; then the tick after it, which passes on what it reported.
    void saveOnce() {
        world->lastSaveEnd = uint32_t(getTicksMs()) - 3000;
        world->update();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (world->saving.load()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        world->update();
    }
    // The block names of edited cells as the disk holds them.
    std::string onDisk(int n) {
        Bytes bytes;
        if (!world->dataManager.read(LocalWorld::chunkDirectory(origin.x, origin.y, origin.z) + "/grid.dat", bytes)) {
            return "no grid";
        }
        Chunk chunk(std::weak_ptr<ChunkTree>(), origin.x, origin.y, origin.z);
        chunk.assignGridBytes(bytes);
        return world->getBlockTable().at(size_t(chunk.at(n % 16, n / 16, 15)));
    }
    std::vector<std::string> chat() {
        std::vector<std::string> lines;
        for (const ChatLine& line : world->getThePlayer()->chatLines) lines.push_back(line.text);
        return lines;
    }
    static size_t count(const std::string& text, const std::string& part) {
        size_t found = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
        return found;
    }
    std::string log() {
        Log::close();
        std::string text = test::readFile(dir.path() / "kettlebrim-client.log");
        return text;
    }

    test::TempDir dir;
    std::shared_ptr<SinglePlayerWorld> world;
    glm::ivec3 origin;
    std::atomic<Fault> fault{Fault::None};
    // Fails the world's writes as the current fault says.
    test::FaultyFileOps faults{[this](Call call, const std::string& path) {
        switch (fault.load()) {
            case Fault::PlanSpace:
                return call == Call::Open && path.ends_with("plan.dat.tmp") ? ENOSPC : 0;
            case Fault::DataSpace:
                return (call == Call::Open || call == Call::Write) && path.find("/chunks/") != std::string::npos
                           ? ENOSPC
                           : 0;
            case Fault::ReadOnly:
                return call == Call::Open || call == Call::Mkdir || call == Call::Rename || call == Call::Unlink
                           ? EROFS
                           : 0;
            case Fault::None:
                break;
        }
        return 0;
    }};
};

TEST_F(SaveFailure, FailedSavesAreRetriedAndTheNextGoodOneWritesEveryEdit) {
    edit(0, "test:dirt");
    saveOnce();
    ASSERT_EQ(onDisk(0), "test:dirt");

    // The plan cannot be written: three saves fail alike while the player builds.
    fault = Fault::PlanSpace;
    for (int n = 1; n <= 3; ++n) {
        edit(n, "test:stone");
        saveOnce();
        EXPECT_NE(onDisk(n), "test:stone") << "nothing of a failed save on disk";
        EXPECT_FALSE(fs::exists("world/plan.dat"));
    }
    // Then a data file cannot be written: the complete plan stays for the next.
    fault = Fault::DataSpace;
    for (int n = 4; n <= 5; ++n) {
        edit(n, "test:stone");
        saveOnce();
        EXPECT_TRUE(fs::exists("world/plan.dat"));
    }
    EXPECT_EQ(onDisk(0), "test:dirt");

    fault = Fault::None;
    edit(6, "test:stone");
    saveOnce();
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(onDisk(n), "test:stone") << n;
    EXPECT_EQ(onDisk(0), "test:dirt");
    EXPECT_FALSE(fs::exists("world/plan.dat"));
    EXPECT_FALSE(world->planner.holds(LocalWorld::chunkDirectory(origin.x, origin.y, origin.z) + "/grid.dat"));

    // Each kind of failure is logged once, and so is the recovery.
    const std::vector<std::string> lines = chat();
    const std::string logText = log();
    EXPECT_EQ(count(logText, "[ERROR] Failed to create 'world/plan.dat.tmp': No space left on device"), 1u) << logText;
    EXPECT_EQ(count(logText, "[ERROR] Failed to write the data file '"), 1u) << logText;
    EXPECT_EQ(count(logText, "No space left on device. The world on disk stays as its last complete save"), 2u);
    EXPECT_EQ(count(logText, "[INFO] The world is saved again"), 1u);
    // The player read the same in chat.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Saving the world failed: No space left on device. It is tried again every few seconds.");
    EXPECT_EQ(lines[1], lines[0]) << "a second kind of failure";
    EXPECT_EQ(lines[2], "The world is saved again.");
}

TEST_F(SaveFailure, AFailedFinalSaveSaysSoAndLeavesTheLastCompleteSave) {
    edit(0, "test:dirt");
    saveOnce();
    fault = Fault::ReadOnly;
    edit(0, "test:stone");
    edit(1, "test:stone");
    saveOnce();
    test::closeWorld(*world);
    EXPECT_FALSE(world->finalSaveSucceeded());
    world.reset();
    fault = Fault::None;
    const std::string logText = log();
    EXPECT_EQ(count(logText, "[ERROR] The final save failed: Failed to create"), 1u) << logText;
    EXPECT_EQ(count(logText, "Read-only file system"), 2u) << logText;

    Log::init();
    open();
    EXPECT_EQ(onDisk(0), "test:dirt");
    EXPECT_NE(onDisk(1), "test:stone");
    close();
    EXPECT_TRUE(world == nullptr);
}

TEST_F(SaveFailure, AFinalSaveThatSucceedsAfterFailedOnesWritesThemAll) {
    fault = Fault::DataSpace;
    edit(0, "test:stone");
    saveOnce();
    fault = Fault::None;
    edit(1, "test:stone");
    auto hold = world;
    close();
    EXPECT_TRUE(hold->finalSaveSucceeded());
    hold.reset();
    open();
    EXPECT_EQ(onDisk(0), "test:stone");
    EXPECT_EQ(onDisk(1), "test:stone");
}

// The same on a real full disk: a small tmpfs (root only, skipped otherwise).
// Mounted where only this test looks, and detached at its end. (A mount
// namespace of its own would be neater, but unsharing one in a process with
// threads splits the threads' views of the file system.)
class SaveOnAFullDisk : public SaveFailure {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
        fs::create_directories(dir.path() / "world");
        if (::mount("tmpfs", (dir.path() / "world").c_str(), "tmpfs", 0, "size=256k") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here";
        }
        mounted = true;
        SaveFailure::SetUp();
    }
    void TearDown() override {
        SaveFailure::TearDown();
        if (mounted) ::umount2((dir.path() / "world").c_str(), MNT_DETACH);
    }
    bool mounted = false;
};

TEST_F(SaveOnAFullDisk, SavesFailWhileItIsFullAndTheNextOneAfterwardsWritesEverything) {
    saveOnce();
    // Fill the disk to the last byte.
    {
        std::ofstream filler("world/filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
        }
    }
    for (int n = 0; n < 4; ++n) {
        edit(n, "test:stone");
        saveOnce();
        EXPECT_NE(onDisk(n), "test:stone");
    }
    fs::remove("world/filler");
    saveOnce();
    for (int n = 0; n < 4; ++n) EXPECT_EQ(onDisk(n), "test:stone") << n;
    EXPECT_FALSE(fs::exists("world/plan.dat"));
    EXPECT_EQ(chat().size(), 2u);
    auto hold = world;
    close();
    EXPECT_TRUE(hold->finalSaveSucceeded());
    hold.reset();
    const std::string logText = log();
    EXPECT_EQ(count(logText, "No space left on device. The world on disk stays as its last complete save"), 1u)
        << logText;
    EXPECT_EQ(count(logText, "[INFO] The world is saved again"), 1u);
}

}  // namespace
