// Files of a world on disk that do not decode: each is kept beside under a
// free name, reported by name as it lies on disk, and its chunk generated,
// its machine made anew or what of it decodes used, so no later save
// replaces the damaged bytes unseen. One that cannot be kept beside (a
// folder that cannot be written) is handled as one that cannot be read:
// nothing is made that a save would write over it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "Core/Format.h"
#include "Core/Log.h"
#include "Core/SHA256.h"
#include "FileOpsRecorder.h"
#include "GameWorld.h"
#include "Machine/Machine.h"
#include "World/Chunk.h"
#include "World/ChunkTree.h"
#include "World/Gzip.h"
#include "World/ItemEntity.h"
#include "World/SavedItems.h"
#include "World/SinglePlayerWorld.h"
#include "WorldGen/WorldGenerator.h"
#include "LocalWorldFixture.h"

namespace fs = std::filesystem;
using Call = test::FaultyFileOps::Call;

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

std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = test::readFile(entry.path());
    }
    return files;
}

size_t count(const std::string& text, const std::string& part) {
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
    return found;
}

// The world's files beside the chunks: the dynamic state (tick, time of day,
// signals) and the dropped items.
class DamagedWorldFiles : public DamagedChunkFiles {
protected:
    // A dynamic state of tick 77 and time 1234 with `signals` signals due at
    // tick 9 (stored plain up to 14 of them, compressed beyond).
    static Bytes dynamicState(int signals) {
        LocalWorld::SignalMap map;
        map[5] = {{1, 2, 3, 4}};
        for (int i = 0; i < signals; ++i) map[9].push_back({i, 2 * i, 3, uint32_t(i)});
        return serialize(uint64_t(77), int32_t(1234), map);
    }
    // The file "items.dat" of a world where `count` stacks of coal lie
    // (compressed from four on).
    Bytes itemsFile(int count) {
        for (int i = 0; i < count; ++i) {
            auto item = std::make_shared<ItemEntity>(*world, world->allocEntityId(), float(i) + 0.5f, 1.5f, 0.25f,
                                                     test::coal(i + 1));
            world->entities[item->id] = item;
        }
        world->close();
        test::waitIdle(*world);
        Bytes bytes;
        EXPECT_TRUE(world->dataManager.read(savedItems::fileName, bytes));
        return bytes;
    }
    size_t itemCount() {
        size_t found = 0;
        for (auto& [id, entity] : world->entities) found += dynamic_cast<ItemEntity*>(entity.get()) != nullptr;
        return found;
    }
    // The file's name as it lies on disk: `name`, with ".gz" when compressed.
    static std::string onDisk(const std::string& name, const Bytes& content) {
        return content.size() > WorldDataManager::maxPlainSize ? name + ".gz" : name;
    }
};

Bytes randomBytes(size_t size, unsigned seed) {
    Bytes bytes(size);
    std::mt19937 random(seed);
    for (uint8_t& byte : bytes) byte = uint8_t(random());
    return bytes;
}

Bytes cutGzip(const Bytes& content) {
    const Bytes gzip = gzipLevel9(content.data(), content.size());
    return Bytes(gzip.begin(), gzip.begin() + gzip.size() / 2);
}

TEST_F(DamagedWorldFiles, ADamagedDynamicStateOrItemsFileIsKeptBesideAndWhatDecodesIsUsed) {
    const Bytes dynamic = dynamicState(2);  // 88 bytes, plain
    const Bytes largeDynamic = dynamicState(30);
    ASSERT_GT(largeDynamic.size(), WorldDataManager::maxPlainSize);
    const Bytes items = itemsFile(6);
    ASSERT_GT(items.size(), WorldDataManager::maxPlainSize);
    Bytes longer = dynamic;
    longer.push_back(0);
    struct Case {
        const char* what;
        const char* name;
        std::string variant;  // where the damaged bytes lie
        Bytes bytes;
        std::string then;  // what the log says of it after where it is kept
    };
    const Case cases[] = {
        {"dynamic state cut inside a group", "dynamic.dat", "dynamic.dat", Bytes(dynamic.begin(), dynamic.begin() + 60),
         ". What of it decodes is used: tick 77, time of day 1234, 1 signals"},
        {"dynamic state with a byte after its last group", "dynamic.dat", "dynamic.dat", longer,
         ". What of it decodes is used: tick 77, time of day 1234, 3 signals"},
        {"dynamic state of random bytes", "dynamic.dat", "dynamic.dat", randomBytes(100, 40),
         ". What of it decodes is used: "},
        {"compressed dynamic state cut", "dynamic.dat", "dynamic.dat.gz", cutGzip(largeDynamic),
         ". What of it decodes is used: "},
        {"compressed items cut", "items.dat", "items.dat.gz", cutGzip(items), ". Dropped items put back from it: "},
        {"items of random bytes", "items.dat", "items.dat", randomBytes(200, 41),
         ". Dropped items put back from it: 0; the rest is left out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reopenAfter([&] {
            fs::remove(file(std::string(c.name) + ".gz"));
            fs::remove(file(c.name));
            test::writeFile(file(c.variant), text(c.bytes));
        });
        const std::string aside = std::string(c.name) + (c.variant.ends_with(".gz") ? ".damaged.gz" : ".damaged");
        EXPECT_EQ(test::readFile(file(aside)), text(c.bytes));
        EXPECT_EQ(test::readFile(file(c.variant)), text(c.bytes)) << "a copy: in place until the next save";
        if (c.bytes.size() == 60) {
            // What decodes: the tick, the time and the first group.
            EXPECT_EQ(world->tick, 77u);
            EXPECT_EQ(world->getTimeOfDay(), 1234);
            ASSERT_EQ(world->signals.count(5), 1u);
            EXPECT_EQ(world->signals[5].size(), 1u);
        }
        // The next save writes the world's own file; the damaged bytes stay beside.
        world->update();
        world->close();
        test::waitIdle(*world);
        ASSERT_TRUE(world->finalSaveSucceeded());
        EXPECT_EQ(test::readFile(file(aside)), text(c.bytes));
        EXPECT_TRUE(!fs::exists(file(c.variant)) || test::readFile(file(c.variant)) != text(c.bytes));
        if (std::string(c.name) == "dynamic.dat") {
            Bytes saved;
            ASSERT_TRUE(world->dataManager.read(c.name, saved));
            EXPECT_EQ(saved, world->encodeDynamicState());
        }
        const std::string logText = log();
        EXPECT_NE(logText.find("[ERROR] The file '" + file(c.name).string() + "' is damaged; it is kept as '" +
                               file(aside).string() + "'" + c.then),
                  std::string::npos)
            << logText;
        fs::remove(file(aside));
    }
}

TEST_F(DamagedWorldFiles, ADamagedDynamicStateOrItemsFileThatCannotBeKeptBesideRefusesTheOpening) {
    const Bytes items = itemsFile(6);
    const Bytes dynamic = dynamicState(2);
    const Bytes cutDynamic(dynamic.begin(), dynamic.begin() + 60);
    struct Case {
        const char* what;
        std::map<std::string, Bytes> damaged;  // as they lie on disk
        const char* refusedFor;
        const char* failingAside;  // the renames that fail
    };
    const Case cases[] = {
        {"a cut dynamic state", {{"dynamic.dat", cutDynamic}}, "dynamic.dat", ".damaged"},
        {"a dynamic state of random bytes", {{"dynamic.dat", randomBytes(100, 42)}}, "dynamic.dat", ".damaged"},
        {"compressed items cut", {{"items.dat.gz", cutGzip(items)}}, "items.dat", ".damaged"},
        {"items of random bytes", {{"items.dat", randomBytes(200, 43)}}, "items.dat", ".damaged"},
        // The dynamic state moved aside goes back: the folder is as it was.
        {"both, only the items held",
         {{"dynamic.dat", cutDynamic}, {"items.dat", randomBytes(200, 44)}},
         "items.dat",
         "items.dat.damaged"},
    };
    close();
    fs::current_path(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"dynamic.dat", "dynamic.dat.gz", "items.dat", "items.dat.gz"}) fs::remove(file(name));
        for (const auto& [name, bytes] : c.damaged) test::writeFile(file(name), text(bytes));
        const auto before = snapshot(dir.path() / "world");
        const std::string line = "The file '" + file(c.refusedFor).string() +
                                 "' is damaged and cannot be kept aside: Read-only file system. The world is not "
                                 "opened, and nothing in it is changed";
        Log::init();
        {
            // Nothing can be made or moved there under such a name.
            test::FaultyFileOps faults([&c](Call call, const std::string& path) {
                return (call == Call::Open || call == Call::Rename) && path.find(c.failingAside) != std::string::npos
                           ? EROFS
                           : 0;
            });
            try {
                open();
                ADD_FAILURE() << "the world opened";
                close();
            } catch (const WorldOpenError& error) {
                EXPECT_EQ(std::string(error.what()), line);
            }
        }
        EXPECT_EQ(snapshot(dir.path() / "world"), before) << "nothing moved, nothing written";
        const std::string logText = log();
        EXPECT_EQ(count(logText, "[ERROR] " + line), 1u) << logText;

        // Once it can be moved: kept beside, and the next save writes over nothing.
        open();
        world->update();
        world->close();
        test::waitIdle(*world);
        ASSERT_TRUE(world->finalSaveSucceeded());
        close();
        for (const auto& [name, bytes] : c.damaged) {
            const std::string base = name.substr(0, name.find(".dat") + 4);
            const std::string aside = base + (name.ends_with(".gz") ? ".damaged.gz" : ".damaged");
            EXPECT_EQ(test::readFile(file(aside)), text(bytes)) << name;
            fs::remove(file(aside));
        }
    }
}

// A machine file that does not decode in a folder where it cannot be moved:
// the machine is not made anew, its chunk waits as for a file that cannot be
// read, and a save meanwhile leaves the file as it is. Once it can be moved,
// the chunk loads, the file is kept beside and the machine starts anew.
TEST(DamagedMachineFiles, AMachineFileThatCannotBeKeptBesideKeepsItsChunkWaitingAndIsNotSavedOver) {
    test::registerGame();
    test::TempDir dir;
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    const std::string worldDirectory = (dir.path() / "world").string();
    const std::string machineFile = LocalWorld::machineFileName(0, 0, 0, 3, 4, 5);
    const fs::path path = dir.path() / "world" / machineFile;
    Bytes defaults;
    {
        test::RecordingWorld world(worldDirectory);
        test::loadChunk(world, 0, 0, 0);
        ASSERT_TRUE(world.setBlockAt(3, 4, 5, "main:crate", 0, false));
        world.getMachine(3, 4, 5)->serializeState(defaults);
        world.update();
        world.close();
        test::waitIdle(world);
    }
    Bytes damaged = defaults;
    std::fill(damaged.begin(), damaged.begin() + 4, uint8_t(0xFF));  // a slot count beyond the file
    test::writeFile(path, text(damaged));
    Log::init();
    {
        test::RecordingWorld world(worldDirectory);
        world.loadRetryDelay = std::chrono::milliseconds(20);
        std::atomic<bool> readOnly{true};
        test::FaultyFileOps faults([&](Call call, const std::string& path) {
            const bool aside = path.find(".damaged") != std::string::npos;
            return readOnly && aside && (call == Call::Open || call == Call::Rename) ? EROFS : 0;
        });
        auto tickAskingFor = [&world](int milliseconds) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
            while (std::chrono::steady_clock::now() < end) {
                std::shared_ptr<Chunk> chunk = world.getChunk(0, 0, 0, true, false);
                if (chunk && !chunk->isLoading()) return true;
                world.update();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return false;
        };
        EXPECT_FALSE(tickAskingFor(300)) << "the chunk waits";
        EXPECT_TRUE(world.getChunk(0, 0, 0, false, true)->machines.empty()) << "no machine made";
        while (world.saving.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        auto batch = world.planner.unpack();
        ASSERT_TRUE(world.dataManager.update(*batch).ok);
        world.planner.saveFinished(batch);
        EXPECT_EQ(test::readFile(path), text(damaged)) << "a save writes nothing over it";

        readOnly = false;
        ASSERT_TRUE(tickAskingFor(5000));
        Bytes state;
        world.getMachine(3, 4, 5)->serializeState(state);
        EXPECT_EQ(state, defaults) << "the machine starts from its defaults";
        world.update();
        world.close();
        test::waitIdle(world);
    }
    Log::close();
    EXPECT_EQ(test::readFile(path), text(defaults));
    EXPECT_EQ(test::readFile(path.string() + ".damaged"), text(damaged)) << "beside it, the damaged bytes";
    const std::string logText = test::readFile(dir.path() / "kettlebrim-client.log");
    EXPECT_EQ(count(logText, "[ERROR] The file '" + path.string() +
                                 "' is damaged and cannot be kept aside: Read-only file system. Its chunk stays "
                                 "unloaded and is tried again"),
              1u)
        << logText;
    EXPECT_NE(logText.find("[ERROR] The file '" + path.string() + "' is damaged; it is kept as '" + path.string() +
                           ".damaged' and the machine starts anew"),
              std::string::npos)
        << logText;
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

// Every entry under the folder: a file by its size and digest, a directory
// as such.
std::map<std::string, std::string> everything(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        if (entry.is_directory()) {
            entries[name] = "a directory";
            continue;
        }
        const std::string bytes = test::readFile(entry.path());
        const SHA256::Digest digest = SHA256::of(bytes.data(), bytes.size());
        std::string hex;
        const char* digits = "0123456789abcdef";
        for (size_t i = 0; i < 8; ++i) {
            hex += digits[digest[i] >> 4];
            hex += digits[digest[i] & 15];
        }
        entries[name] = formatString("$+ bytes, SHA-256 $+...", bytes.size(), hex);
    }
    return entries;
}

// The names in the world's folder that start with `prefix`.
std::vector<std::string> namesStartingWith(const fs::path& folder, const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The same damaged bytes are kept aside once, however often the world opens
// before a save, and the save replaces the damaged file also when it has
// nothing to write in its place (no dropped item): the file is removed.
TEST_F(DamagedWorldFiles, ADamagedItemsFileHoldingNoItemIsKeptAsideOnceAndTheNextSaveRemovesIt) {
    struct Case {
        const char* what;
        const char* variant;  // where the damaged bytes lie
        Bytes bytes;
    };
    const Case cases[] = {
        {"an empty compressed file", "items.dat.gz", Bytes()},
        {"a compressed file that is no gzip", "items.dat.gz", randomBytes(1500, 45)},
        {"plain random bytes", "items.dat", randomBytes(200, 46)},
    };
    // A saved world, with no dropped item.
    world->close();
    test::waitIdle(*world);
    close();
    fs::current_path(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : namesStartingWith(dir.path() / "world", "items.dat")) fs::remove(file(name));
        test::writeFile(file(c.variant), text(c.bytes));
        const std::string aside =
            std::string(c.variant).ends_with(".gz") ? "items.dat.damaged.gz" : "items.dat.damaged";
        Log::init();
        // Three starts, each killed before its first save.
        for (int start = 0; start < 3; ++start) {
            open();
            EXPECT_EQ(test::readFile(file(c.variant)), text(c.bytes)) << "in place until a save replaces it";
            close();
        }
        std::vector<std::string> both{c.variant, aside};
        std::sort(both.begin(), both.end());
        EXPECT_EQ(namesStartingWith(dir.path() / "world", "items.dat"), both) << "one copy";
        EXPECT_EQ(test::readFile(file(aside)), text(c.bytes));
        // Three starts, each with its save.
        for (int start = 0; start < 3; ++start) {
            open();
            world->update();
            world->close();
            test::waitIdle(*world);
            ASSERT_TRUE(world->finalSaveSucceeded());
            close();
            EXPECT_EQ(namesStartingWith(dir.path() / "world", "items.dat"), (std::vector<std::string>{aside}))
                << "no damaged file left in place, no copy made again";
        }
        EXPECT_EQ(test::readFile(file(aside)), text(c.bytes)) << "byte for byte";
        const std::string logText = log();
        EXPECT_EQ(count(logText, "[ERROR] The file '" + file("items.dat").string() + "' is damaged; it is kept as '" +
                                     file(aside).string() + "'"),
                  1u)
            << logText;
        EXPECT_EQ(count(logText, "[ERROR] The file '" + file("items.dat").string() +
                                     "' is damaged; it is already kept as '" + file(aside).string() + "'"),
                  3u)
            << logText;
    }
    // Other damaged bytes are kept beside the first ones.
    const Bytes other = randomBytes(1500, 47);
    test::writeFile(file("items.dat.gz"), text(other));
    open();
    close();
    open();
    close();
    EXPECT_EQ(namesStartingWith(dir.path() / "world", "items.dat"),
              (std::vector<std::string>{"items.dat.damaged", "items.dat.damaged2.gz", "items.dat.gz"}));
    EXPECT_EQ(test::readFile(file("items.dat.damaged2.gz")), text(other));
}

// Copies are written whole under another name and renamed: a kill or a
// power cut at any moment of the copy leaves no part of it under a copy's
// name, and the openings after it keep the bytes once, leaving nothing else.
TEST_F(DamagedWorldFiles, ACopyCutShortByAKillOrAPowerCutLeavesNoPartOfItUnderACopysName) {
    world->close();
    test::waitIdle(*world);
    close();
    const Bytes damaged = randomBytes(10591, 48);  // no gzip
    fs::remove(file("dynamic.dat"));
    test::writeFile(file("dynamic.dat.gz"), text(damaged));
    const std::vector<std::string> names = namesStartingWith(dir.path() / "world", "");
    test::PowerCutRecorder recorder(dir.path() / "world");
    open();
    recorder.stop();
    close();
    ASSERT_GT(recorder.size(), 3u);
    std::vector<std::string> expected = names;
    expected.push_back("dynamic.dat.damaged.gz");
    std::sort(expected.begin(), expected.end());
    const fs::path crashed = dir.path() / "crashed";
    for (size_t point = 0; point <= recorder.size(); ++point) {
        for (int variant = 0; variant < 4; ++variant) {
            recorder.materialise(point, variant, crashed);
            SCOPED_TRACE("cut after " + std::to_string(point) + " calls (" +
                         (point == 0 ? "none" : recorder.describe(point - 1)) + "), variant " +
                         std::to_string(variant));
            for (const std::string& name : namesStartingWith(crashed, "dynamic.dat.damaged")) {
                EXPECT_EQ(test::readFile(crashed / name), text(damaged)) << name << " holds a part";
            }
            // Opened twice more, each killed before its save.
            for (int start = 0; start < 2; ++start) {
                test::RecordingWorld reopened(crashed.string());
                test::waitIdle(reopened);
            }
            EXPECT_EQ(namesStartingWith(crashed, ""), expected);
            EXPECT_EQ(test::readFile(crashed / "dynamic.dat.damaged.gz"), text(damaged));
        }
    }
}

// A single-player opening refused after the damaged files were copied (its
// player file cannot be read now) removes the copies: the folder is as it
// was, however often it is tried. A copy that lay there before stays.
TEST_F(DamagedWorldFiles, ARefusedSinglePlayerOpeningLeavesTheFolderAsItWas) {
    world->close();
    test::waitIdle(*world);
    close();
    const Bytes dynamic = randomBytes(100, 49), items = randomBytes(1500, 50);
    test::writeFile(file("dynamic.dat"), text(dynamic));
    test::writeFile(file("items.dat.gz"), text(items));
    fs::create_directory(file(SinglePlayerWorld::playerFile));  // cannot be read
    const std::string directory = (dir.path() / "world").string();
    auto refusedThreeTimes = [&] {
        const auto before = everything(dir.path() / "world");
        for (int attempt = 0; attempt < 3; ++attempt) {
            SCOPED_TRACE("attempt " + std::to_string(attempt + 1));
            EXPECT_THROW(SinglePlayerWorld opened(directory), WorldOpenError);
            EXPECT_EQ(everything(dir.path() / "world"), before);
        }
    };
    refusedThreeTimes();
    EXPECT_TRUE(namesStartingWith(dir.path() / "world", "dynamic.dat.damaged").empty());
    EXPECT_TRUE(namesStartingWith(dir.path() / "world", "items.dat.damaged").empty());

    // Opened once and killed before its save: the copies stay, and a refused
    // opening after it leaves them.
    fs::remove(file(SinglePlayerWorld::playerFile));
    {
        SinglePlayerWorld opened(directory);
        test::waitIdle(opened);
    }
    ASSERT_EQ(test::readFile(file("dynamic.dat.damaged")), text(dynamic));
    ASSERT_EQ(test::readFile(file("items.dat.damaged.gz")), text(items));
    fs::create_directory(file(SinglePlayerWorld::playerFile));
    refusedThreeTimes();
    EXPECT_EQ(test::readFile(file("dynamic.dat.damaged")), text(dynamic));
    EXPECT_EQ(test::readFile(file("items.dat.damaged.gz")), text(items));

    // Once it can be read: opened, saved, the damaged files replaced, their
    // bytes kept once.
    fs::remove(file(SinglePlayerWorld::playerFile));
    {
        SinglePlayerWorld opened(directory);
        test::closeWorld(opened);
        ASSERT_TRUE(opened.finalSaveSucceeded());
    }
    EXPECT_EQ(namesStartingWith(dir.path() / "world", "dynamic.dat"),
              (std::vector<std::string>{"dynamic.dat", "dynamic.dat.damaged"}));
    EXPECT_NE(test::readFile(file("dynamic.dat")), text(dynamic));
    EXPECT_EQ(namesStartingWith(dir.path() / "world", "items.dat"), (std::vector<std::string>{"items.dat.damaged.gz"}));
}

}  // namespace
