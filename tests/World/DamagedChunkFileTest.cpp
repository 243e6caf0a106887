// Chunk files on disk that do not decode: each is kept beside under a free
// name, reported by name, and its chunk generated (or its machine made anew),
// so no later save replaces the damaged bytes unseen.
#include <algorithm>
#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "Core/Log.h"
#include "GameWorld.h"
#include "Machine/Machine.h"
#include "World/Chunk.h"
#include "World/ChunkTree.h"
#include "World/Gzip.h"
#include "WorldGen/WorldGenerator.h"
#include "LocalWorldFixture.h"

namespace fs = std::filesystem;

namespace {

class DamagedChunkFiles : public test::LocalWorldFixture {
protected:
    void TearDown() override {
        LocalWorldFixture::TearDown();
        Log::close();
        fs::current_path(previous);
    }
    const fs::path previous = fs::current_path();
    fs::path file(const std::string& name) { return dir.path() / "world" / name; }
    void saveNow() {
        auto batch = world->planner.unpack();
        ASSERT_TRUE(world->dataManager.update(*batch).ok);
        world->planner.saveFinished(batch);
    }
    // Closes the world, lets `damage` change its files, and opens it again
    // with the log going to a file in the test's directory.
    void reopenAfter(const std::function<void()>& damage) {
        close();
        damage();
        fs::current_path(dir.path());
        Log::init();
        open();
    }
    std::string log() {
        Log::close();
        return test::readFile(dir.path() / "kettlebrim-client.log");
    }
    Bytes generatedGrid(int x, int y, int z) {
        Chunk fresh(std::weak_ptr<ChunkTree>(), x, y, z);
        world->worldGenerator->generateChunk(fresh);
        Bytes grid;
        fresh.toGridBytes(grid);
        return grid;
    }
};

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST_F(DamagedChunkFiles, AGridThatDoesNotDecodeIsKeptBesideReportedAndItsChunkGenerated) {
    // A stored chunk of dirt, then its file damaged in each way.
    auto stored = filledChunk(0, 0, 0, "test:dirt");
    Bytes grid;
    stored->toGridBytes(grid);
    stored.reset();
    world->planner.write("chunks/x0/y0/z0/grid.dat", grid);
    saveNow();
    const Bytes gzip = gzipLevel9(grid.data(), grid.size());
    Bytes flipped = gzip;
    for (size_t i = gzip.size() / 2; i < gzip.size() / 2 + 4; ++i) flipped[i] ^= 0x5a;
    const Bytes shortGrid(grid.begin(), grid.begin() + 10000);
    struct Case {
        const char* what;
        const char* name;  // the variant the damaged bytes lie in
        Bytes bytes;
    };
    const Case cases[] = {
        {"cut", "grid.dat.gz", Bytes(gzip.begin(), gzip.begin() + gzip.size() / 2)},
        {"flipped bytes", "grid.dat.gz", flipped},
        {"empty", "grid.dat.gz", {}},
        {"valid gzip of the wrong length", "grid.dat.gz", gzipLevel9(shortGrid.data(), shortGrid.size())},
        {"plain file of the wrong length", "grid.dat", Bytes(200, 7)},
        {"empty plain file", "grid.dat", {}},
    };
    int kept = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reopenAfter([&] {
            fs::remove(file("chunks/x0/y0/z0/grid.dat.gz"));
            test::writeFile(file(std::string("chunks/x0/y0/z0/") + c.name), text(c.bytes));
        });
        auto chunk = test::loadChunk(*world, 0, 0, 0);
        Bytes loaded;
        chunk->toGridBytes(loaded);
        EXPECT_EQ(loaded, generatedGrid(0, 0, 0)) << "the chunk is generated";

        // The next save of the chunk writes a new grid; the damaged bytes
        // stay beside under a name no earlier damaged copy has.
        ASSERT_TRUE(world->setBlockAt(1, 1, 1, "test:stone", 0, false));
        world->update();
        saveNow();
        ++kept;
        const std::string aside = kept == 1 ? "grid.dat.damaged" : "grid.dat.damaged" + std::to_string(kept);
        const std::string asideVariant = std::string(c.name).ends_with(".gz") ? aside + ".gz" : aside;
        EXPECT_EQ(test::readFile(file("chunks/x0/y0/z0/" + asideVariant)), text(c.bytes));
        const std::string logText = log();
        // The file as it lies on disk, with ".gz" where it has one.
        EXPECT_NE(logText.find("[ERROR] The file '" + file("chunks/x0/y0/z0/grid.dat").string() +
                               "' is damaged; it is kept as '" + file("chunks/x0/y0/z0/" + asideVariant).string() +
                               "' and the chunk is generated anew"),
                  std::string::npos)
            << logText;
        Bytes saved;
        ASSERT_TRUE(world->dataManager.read("chunks/x0/y0/z0/grid.dat", saved));
        EXPECT_EQ(saved.size(), Chunk::gridBytesSize);
    }
    // The earliest copy is still the first damaged form.
    EXPECT_EQ(test::readFile(file("chunks/x0/y0/z0/grid.dat.damaged.gz")), text(cases[0].bytes));
}

TEST_F(DamagedChunkFiles, AMachineFileThatDoesNotDecodeIsKeptBesideAndTheMachineStartsAnew) {
    auto chunk = filledChunk(0, 0, 0, "main:air");
    chunk->at(3, 4, 5) = id("main:testMachine");
    Bytes grid;
    chunk->toGridBytes(grid);
    chunk.reset();
    world->planner.write("chunks/x0/y0/z0/grid.dat", grid);
    saveNow();
    const std::string machineFile = LocalWorld::machineFileName(0, 0, 0, 3, 4, 5);
    const Bytes state(400, 3);
    const Bytes gzip = gzipLevel9(state.data(), state.size());
    const Bytes cut(gzip.begin(), gzip.end() - 9);

    reopenAfter([&] { test::writeFile(file(machineFile + ".gz"), text(cut)); });
    test::loadChunk(*world, 0, 0, 0);
    auto machine = std::dynamic_pointer_cast<test::TestMachine>(world->getMachine(3, 4, 5));
    ASSERT_NE(machine, nullptr);
    EXPECT_TRUE(machine->savedState.empty()) << "made from no state";
    world->update();
    saveNow();
    EXPECT_EQ(test::readFile(file(machineFile + ".damaged.gz")), text(cut));
    EXPECT_NE(log().find("[ERROR] The file '" + file(machineFile).string() + "' is damaged; it is kept as '" +
                         file(machineFile + ".damaged.gz").string() + "' and the machine starts anew"),
              std::string::npos);
    Bytes saved;
    EXPECT_TRUE(world->dataManager.read(machineFile, saved));
}

// Machine files of 256 bytes or less are stored plain (every crate's is 64
// bytes): one that does not decode to a whole state is damaged exactly as a
// compressed one.
TEST(DamagedMachineFiles, APlainMachineFileThatDoesNotDecodeWholeIsKeptBesideAndTheMachineStartsAnew) {
    test::registerGame();
    test::TempDir dir;
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    const std::string worldDirectory = (dir.path() / "world").string();
    const std::string machineFile = LocalWorld::machineFileName(0, 0, 0, 3, 4, 5);
    const fs::path path = dir.path() / "world" / machineFile;
    auto closeWorld = [](LocalWorld& world) {
        world.update();
        world.close();
        test::waitIdle(world);
    };
    Bytes defaults;
    {
        test::RecordingWorld world(worldDirectory);
        test::loadChunk(world, 0, 0, 0);
        ASSERT_TRUE(world.setBlockAt(3, 4, 5, "main:crate", 0, false));
        world.getMachine(3, 4, 5)->serializeState(defaults);
        closeWorld(world);
    }
    ASSERT_EQ(defaults.size(), 64u);
    ASSERT_EQ(test::readFile(path), text(defaults));

    Bytes allSlots = defaults;
    std::fill(allSlots.begin(), allSlots.begin() + 4, uint8_t(0xFF));
    Bytes random(64);
    std::mt19937 bytes(36);
    for (uint8_t& byte : random) byte = uint8_t(bytes());
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        {"cut to 2 bytes", Bytes(defaults.begin(), defaults.begin() + 2)},
        {"slot count 0xFFFFFFFF", allSlots},
        {"emptied", {}},
        {"64 random bytes", random},
    };
    int kept = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::writeFile(path, text(c.bytes));
        Log::init();
        const std::string aside = ++kept == 1 ? machineFile + ".damaged" : machineFile + ".damaged" + std::to_string(kept);
        {
            test::RecordingWorld world(worldDirectory);
            test::loadChunk(world, 0, 0, 0);
            std::shared_ptr<Machine> machine = world.getMachine(3, 4, 5);
            ASSERT_NE(machine, nullptr);
            Bytes state;
            machine->serializeState(state);
            EXPECT_EQ(state, defaults) << "the machine starts from its defaults";
            EXPECT_EQ(test::readFile(dir.path() / "world" / aside), text(c.bytes));
            closeWorld(world);
        }
        Log::close();
        const std::string logText = test::readFile(dir.path() / "kettlebrim-client.log");
        EXPECT_NE(logText.find("[ERROR] The file '" + path.string() + "' is damaged; it is kept as '" +
                               (dir.path() / "world" / aside).string() + "' and the machine starts anew"),
                  std::string::npos)
            << logText;
        EXPECT_EQ(test::readFile(path), text(defaults)) << "the next save writes the fresh state";
        EXPECT_EQ(test::readFile(dir.path() / "world" / aside), text(c.bytes)) << "beside it, the damaged bytes";
    }
    fs::current_path(previous);
}

TEST_F(DamagedChunkFiles, AMissingGridIsGeneratedWithoutAnyReport) {
    reopenAfter([] {});
    auto chunk = test::loadChunk(*world, 0, 0, -16);
    Bytes loaded;
    chunk->toGridBytes(loaded);
    EXPECT_EQ(loaded, generatedGrid(0, 0, -16));
    EXPECT_EQ(log().find("[ERROR]"), std::string::npos);
    EXPECT_FALSE(fs::exists(file("chunks/x0/y0/z-16")));
}

}  // namespace
