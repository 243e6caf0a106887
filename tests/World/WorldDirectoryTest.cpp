// The world directory of a local world: the world file, the names of the files
// a save writes, chunk loading from grid files, the final save and the files
// players are kept in.
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "Block/BlockRegistry.h"
#include "Core/Clock.h"
#include "Core/Format.h"
#include "Core/Log.h"
#include "World/ChunkTree.h"
#include "World/Player.h"
#include "WorldGen/WorldGenerator.h"
#include "LocalWorldFixture.h"

namespace fs = std::filesystem;

namespace {

using WorldDirectory = test::LocalWorldFixture;

// Every file under a directory with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = test::readFile(entry.path());
    }
    return files;
}

std::string worldFileBytes(uint64_t seed, const std::vector<std::string>& names) {
    Bytes bytes = serialize(seed, names);
    return std::string(bytes.begin(), bytes.end());
}

// Writes everything staged, as a save does.
void saveNow(LocalWorld& world) {
    auto batch = world.planner.unpack();
    world.dataManager.update(*batch);
    world.planner.saveFinished(batch);
}

void decodeWorldFile(const Bytes& bytes, uint64_t& seed, std::vector<std::string>& names) {
    ASSERT_NE(deserialize(bytes.data(), bytes.size(), seed, names), 0u);
}

TEST_F(WorldDirectory, ANewWorldGetsAirFirstAndItsFirstSaveWritesTheWholeTable) {
    close();
    // As the world-creation screen leaves it: the seed and an empty table.
    fs::remove_all(dir.path() / "world");
    fs::create_directories(dir.path() / "world");
    test::writeFile(dir.path() / "world/kettlebrim.dat", worldFileBytes(77, {}));
    open();
    const std::vector<std::string>& table = world->getBlockTable();
    ASSERT_EQ(table.size(), blockRegistry.size());
    EXPECT_EQ(table[0], "main:air");
    EXPECT_EQ(std::set<std::string>(table.begin(), table.end()).size(), table.size());
    for (const std::string& name : table) EXPECT_TRUE(blockRegistry.isValidBlock(name)) << name;
    EXPECT_EQ(world->seedNode.getSeed(), 77u);

    world->close();
    test::waitIdle(*world);
    // The first save replaces the creation screen's plain file; a table of
    // more than 256 bytes (every real one) is stored compressed.
    const bool large = serialize(uint64_t(77), table).size() > 256;
    EXPECT_EQ(fs::exists(dir.path() / "world/kettlebrim.dat"), !large);
    EXPECT_EQ(fs::exists(dir.path() / "world/kettlebrim.dat.gz"), large);
    Bytes stored;
    ASSERT_TRUE(world->dataManager.read("kettlebrim.dat", stored));
    uint64_t seed = 0;
    std::vector<std::string> names;
    decodeWorldFile(stored, seed, names);
    EXPECT_EQ(seed, 77u);
    EXPECT_EQ(names, table);
}

TEST_F(WorldDirectory, ReopeningKeepsEveryIdAndAppendsOnlyMissingNames) {
    close();
    fs::remove_all(dir.path() / "world");
    fs::create_directories(dir.path() / "world");
    // An older world: blocks that are gone now, and some blocks it never knew.
    std::vector<std::string> old{"main:air", "test:dirt", "main:retired", "test:stone"};
    for (int i = 0; i < 30; ++i) old.push_back(formatString("main:retired$+", i));
    test::writeFile(dir.path() / "world/kettlebrim.dat", worldFileBytes(5, old));
    open();
    std::vector<std::string> table = world->getBlockTable();
    ASSERT_GE(table.size(), old.size());
    EXPECT_EQ(std::vector<std::string>(table.begin(), table.begin() + old.size()), old);
    EXPECT_EQ(table.size(), old.size() + blockRegistry.size() - 3);
    EXPECT_EQ(std::set<std::string>(table.begin(), table.end()).size(), table.size());
    EXPECT_EQ(world->getBlockById(2)->name, "main:air") << "an unknown name reads as air";

    // Saved (compressed, replacing the plain file) and opened again: the very same table.
    world->close();
    close();
    EXPECT_FALSE(fs::exists(dir.path() / "world/kettlebrim.dat"));
    EXPECT_TRUE(fs::exists(dir.path() / "world/kettlebrim.dat.gz"));
    open();
    EXPECT_EQ(world->getBlockTable(), table);
}

TEST_F(WorldDirectory, AWorldFileThatDoesNotDecodeIsRefusedAndNothingChanges) {
    Bytes seedOnly = serialize(uint64_t(9));
    Bytes cutName = serialize(uint64_t(9), std::vector<std::string>{"main:air", "test:stone"});
    cutName.pop_back();  // the last name loses its NUL
    Bytes negative = serialize(uint64_t(9), int32_t(-1), std::string("main:air"));
    Bytes huge = serialize(uint64_t(9), int32_t(0x7fffffff), std::string("main:air"));
    struct Case {
        const char* what;
        std::string name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", "kettlebrim.dat", ""},
        {"shorter than a seed", "kettlebrim.dat", "12345"},
        {"seed without a table", "kettlebrim.dat", std::string(seedOnly.begin(), seedOnly.end())},
        {"a name cut short", "kettlebrim.dat", std::string(cutName.begin(), cutName.end())},
        {"negative count", "kettlebrim.dat", std::string(negative.begin(), negative.end())},
        {"count beyond the data", "kettlebrim.dat", std::string(huge.begin(), huge.end())},
        {"damaged gzip", "kettlebrim.dat.gz", std::string("\x1f\x8b\x08\x00garbage", 11)},
    };
    close();
    for (const Case& c : cases) {
        fs::remove_all(dir.path() / "world");
        fs::create_directories(dir.path() / "world/chunks/x0/y0/z0");
        test::writeFile(dir.path() / "world" / c.name, c.bytes);
        test::writeFile(dir.path() / "world/chunks/x0/y0/z0/grid.dat", "stored cells");
        test::writeFile(dir.path() / "world/dynamic.dat", "dynamic");
        const auto before = snapshot(dir.path() / "world");
        fs::current_path(dir.path());
        Log::init();
        try {
            open();
            ADD_FAILURE() << c.what << ": the world opened";
        } catch (const WorldOpenError& error) {
            EXPECT_NE(std::string(error.what()).find("world file"), std::string::npos) << error.what();
        }
        Log::close();
        EXPECT_NE(test::readFile(dir.path() / "kettlebrim-client.log").find("[ERROR] The world file of"),
                  std::string::npos)
            << c.what;
        EXPECT_EQ(snapshot(dir.path() / "world"), before) << c.what;
    }
    // Chunks without a world file: their seed and table are gone, so the
    // world is refused rather than opened as seed 0.
    fs::remove_all(dir.path() / "world");
    fs::create_directories(dir.path() / "world/chunks/x0/y0/z0");
    test::writeFile(dir.path() / "world/chunks/x0/y0/z0/grid.dat", "stored cells");
    const auto before = snapshot(dir.path() / "world");
    Log::init();
    EXPECT_THROW(open(), WorldOpenError);
    Log::close();
    EXPECT_NE(test::readFile(dir.path() / "kettlebrim-client.log").find("holds chunk files but no world file"),
              std::string::npos);
    EXPECT_EQ(snapshot(dir.path() / "world"), before);

    // A missing world file is a new world, not a damaged one.
    fs::remove_all(dir.path() / "world");
    open();
    EXPECT_EQ(world->getBlockTable().front(), "main:air");
}

// Player files, "dynamic.dat" or a plan without the world file: their seed
// and block table are gone, so the folder is refused rather than opened as a
// new world of seed 0 (which would save over them).
TEST_F(WorldDirectory, AFolderWithWorldDataButNoWorldFileIsRefusedAndNothingChanges) {
    close();
    const Bytes chunkPlan = WorldDataManager::encodePlan({{"chunks/x0/y0/z0/grid.dat", Bytes(20480, 1)}});
    const std::string worldFile = worldFileBytes(5, {});
    const Bytes worldFilePlan = WorldDataManager::encodePlan({{"kettlebrim.dat", Bytes(worldFile.begin(), worldFile.end())}});
    struct Case {
        const char* what;
        std::string name;
        std::string bytes;
        const char* found;
    };
    const Case cases[] = {
        {"a player file", "players/alice.dat", "state", "player files"},
        {"the single player's file", "singleplayer.dat.gz", "state", "player files"},
        {"the dynamic state", "dynamic.dat", "dynamic", "\"dynamic.dat\""},
        {"a plan without the world file", "plan.dat", std::string(chunkPlan.begin(), chunkPlan.end()), "a save plan"},
        {"a damaged plan", "plan.dat", "not a plan", "a save plan"},
    };
    fs::current_path(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.path() / "world");
        fs::create_directories((dir.path() / "world" / c.name).parent_path());
        test::writeFile(dir.path() / "world" / c.name, c.bytes);
        const auto before = snapshot(dir.path() / "world");
        Log::init();
        EXPECT_THROW(open(), WorldOpenError);
        Log::close();
        EXPECT_NE(test::readFile(dir.path() / "kettlebrim-client.log")
                      .find(std::string("holds ") + c.found + " but no world file (kettlebrim.dat)"),
                  std::string::npos);
        EXPECT_EQ(snapshot(dir.path() / "world"), before);
    }
    // A plan that brings the world file back (a new world's first save, cut
    // short) is replayed.
    fs::remove_all(dir.path() / "world");
    fs::create_directories(dir.path() / "world");
    test::writeFile(dir.path() / "world/plan.dat", std::string(worldFilePlan.begin(), worldFilePlan.end()));
    test::writeFile(dir.path() / "world/dynamic.dat", "dynamic");
    open();
    EXPECT_EQ(test::readFile(dir.path() / "world/kettlebrim.dat"), worldFile);
}

TEST_F(WorldDirectory, ASaveWritesTheFilesUnderTheirNames) {
    auto chunk = filledChunk(-16, 0, 32, "test:stone");
    world->setBlockAt(-5, 3, 40, "main:testMachine", 0, false);
    ASSERT_NE(world->getMachine(-5, 3, 40), nullptr);
    world->sendSignal(1, 1, 1, 42, 100);
    world->update();
    world->close();
    close();

    const fs::path root = dir.path() / "world";
    std::set<std::string> names;
    for (const auto& [name, bytes] : snapshot(root)) names.insert(name);
    open();
    const bool largeTable = serialize(uint64_t(0), world->getBlockTable()).size() > 256;
    EXPECT_EQ(names, (std::set<std::string>{largeTable ? "kettlebrim.dat.gz" : "kettlebrim.dat", "dynamic.dat",
                                            "chunks/x-16/y0/z32/grid.dat.gz",
                                            "chunks/x-16/y0/z32/machine_x-5_y3_z40.dat"}));
    Bytes bytes;
    ASSERT_TRUE(world->dataManager.read("chunks/x-16/y0/z32/grid.dat", bytes));
    EXPECT_EQ(bytes.size(), Chunk::gridBytesSize);
    ASSERT_TRUE(world->dataManager.read("dynamic.dat", bytes));
    EXPECT_EQ(bytes.size(), 8u + 4 + 4 + 8 + 4 + 16);
}

TEST_F(WorldDirectory, ChunksLoadFromTheirGridFilesAndAreGeneratedOnlyWithoutOne) {
    // A stored chunk of dirt; none at all. (Damaged grids: DamagedChunkFileTest.)
    auto stored = std::make_shared<Chunk>(std::weak_ptr<ChunkTree>(), 0, 0, 0);
    for (int i = 0; i < Chunk::numCells; ++i) stored->ids[i] = id("test:dirt");
    Bytes grid;
    stored->toGridBytes(grid);
    world->planner.write("chunks/x0/y0/z0/grid.dat", grid);
    saveNow(*world);
    world->planner.write("chunks/x0/y0/z0/grid.dat", grid);  // staged content wins until saved

    auto fromFile = test::loadChunk(*world, 0, 0, 0);
    EXPECT_EQ(world->getBlockAt(3, 4, 5)->name, "test:dirt");
    auto generated = test::loadChunk(*world, 0, 0, -64);
    Chunk fresh(std::weak_ptr<ChunkTree>(), 0, 0, -64);
    world->worldGenerator->generateChunk(fresh);
    Bytes generatedGrid, freshGrid;
    generated->toGridBytes(generatedGrid);
    fresh.toGridBytes(freshGrid);
    EXPECT_EQ(generatedGrid, freshGrid);

    // Once the world is closing, a load that has not begun leaves its chunk loading.
    world->closing = true;
    auto late = world->getChunk(0, 0, 64, true, false);
    test::waitIdle(*world);
    world->generatorQueue.drain(*world->worldGenerator);
    EXPECT_TRUE(late->isLoading());
}

TEST_F(WorldDirectory, TheFinalSaveWaitsForARunningSaveAndNothingTicksAfterClose) {
    filledChunk(0, 0, 0, "test:stone");
    world->update();
    // An edit after the last tick, as a player's click between two ticks.
    world->setBlockAt(1, 2, 3, "test:dirt", 0, false);
    world->saving = true;  // as if a background save were running
    world->close();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(world->isBusy());
    EXPECT_FALSE(fs::exists(dir.path() / "world/dynamic.dat")) << "the final save wrote during a running save";

    world->update();  // a tick after close does nothing
    EXPECT_EQ(world->tick, 1u);
    world->setBlockAt(2, 2, 3, "test:dirt", 0, false);
    world->planner.write("late.dat", Bytes(5, 5));
    world->close();  // a second close starts nothing

    world->saving = false;
    world->saving.notify_all();
    close();
    EXPECT_FALSE(fs::exists(dir.path() / "world/late.dat"));
    open();
    EXPECT_EQ(world->tick, 1u);
    test::loadChunk(*world, 0, 0, 0);
    EXPECT_EQ(world->getBlockAt(1, 2, 3)->name, "test:dirt");
    EXPECT_EQ(world->getBlockAt(2, 2, 3)->name, "test:stone") << "staged after close, so not written";
}

TEST_F(WorldDirectory, AMachinePlacedAgainDuringASaveStartsFromTheLatestState) {
    filledChunk(0, 0, 0, "test:stone");
    world->setBlockAt(1, 1, 1, "main:testMachine", 0, false);
    auto first = std::dynamic_pointer_cast<test::TestMachine>(world->getMachine(1, 1, 1));
    ASSERT_NE(first, nullptr);
    first->updates = 7;
    world->flushChunk(*world->getChunk(0, 0, 0, false, false));
    saveNow(*world);  // the state with 7 updates is on disk

    // Replaced: the deletion of its file is handed to a save that has not
    // written it yet when the block is placed again.
    world->setBlockAt(1, 1, 1, "test:stone", 0, false);
    auto running = world->planner.unpack();
    world->lastSaveEnd = uint32_t(getTicksMs());
    world->update();                        // drops the removed machine
    world->getChunk(0, 0, 0, true, false);  // in use again after the tick's cache pass
    world->setBlockAt(1, 1, 1, "main:testMachine", 0, false);
    auto second = std::dynamic_pointer_cast<test::TestMachine>(world->getMachine(1, 1, 1));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->savedState.empty()) << "the state on disk came back";
    world->dataManager.update(*running);
    world->planner.saveFinished(running);
    EXPECT_FALSE(world->dataManager.exists(LocalWorld::machineFileName(0, 0, 0, 1, 1, 1)));
}

class PlayerFiles : public test::LocalWorldFixture {
protected:
    std::shared_ptr<Player> newPlayer() { return std::make_shared<Player>(*world, "main:player", 5, "bob"); }
    fs::path file(const std::string& name) { return dir.path() / "world" / name; }
};

TEST_F(PlayerFiles, ALoginDuringASaveReadsTheLatestState) {
    auto player = newPlayer();
    player->position = {1, 2, 3};
    world->stagePlayerState("players/bob.dat", *player);
    saveNow(*world);  // on disk: (1, 2, 3)
    player->position = {4, 5, 6};
    world->stagePlayerState("players/bob.dat", *player);  // logged out again
    auto running = world->planner.unpack();

    auto again = newPlayer();
    EXPECT_EQ(world->loadPlayerState("players/bob.dat", *again), LocalWorld::PlayerFileState::Loaded);
    EXPECT_EQ(again->position, glm::dvec3(4, 5, 6));
    world->dataManager.update(*running);
    world->planner.saveFinished(running);
    auto fromDisk = newPlayer();
    EXPECT_EQ(world->loadPlayerState("players/bob.dat", *fromDisk), LocalWorld::PlayerFileState::Loaded);
    EXPECT_EQ(fromDisk->position, glm::dvec3(4, 5, 6));
    EXPECT_EQ(world->loadPlayerState("players/nobody.dat", *fromDisk), LocalWorld::PlayerFileState::Missing);
}

TEST_F(PlayerFiles, ADamagedFileIsKeptBesideBeforeTheDefaultsAreSaved) {
    fs::create_directories(file("players"));
    test::writeFile(file("players/bob.dat"), "not a player");
    auto player = newPlayer();
    EXPECT_EQ(world->loadPlayerState("players/bob.dat", *player), LocalWorld::PlayerFileState::Damaged);
    EXPECT_FALSE(fs::exists(file("players/bob.dat")));
    EXPECT_EQ(test::readFile(file("players/bob.dat.damaged")), "not a player");

    // A second damaged file keeps the first copy too; so does a damaged ".gz".
    test::writeFile(file("players/bob.dat"), "damaged again");
    test::writeFile(file("players/bob.dat.gz"), std::string("\x1f\x8b\x08\x00garbage", 11));
    EXPECT_EQ(world->loadPlayerState("players/bob.dat", *player), LocalWorld::PlayerFileState::Damaged);
    EXPECT_EQ(test::readFile(file("players/bob.dat.damaged")), "not a player");
    EXPECT_EQ(test::readFile(file("players/bob.dat.damaged2")), "damaged again");
    EXPECT_TRUE(fs::exists(file("players/bob.dat.damaged2.gz")));
    EXPECT_FALSE(fs::exists(file("players/bob.dat.gz")));

    // Cut state bytes are damage too; the defaults saved later replace nothing.
    Bytes whole;
    newPlayer()->serializeState(whole);
    test::writeFile(file("players/bob.dat"), std::string(whole.begin(), whole.end() - 3));
    EXPECT_EQ(world->loadPlayerState("players/bob.dat", *player), LocalWorld::PlayerFileState::Damaged);
    world->stagePlayerState("players/bob.dat", *newPlayer());
    saveNow(*world);
    EXPECT_EQ(test::readFile(file("players/bob.dat.damaged3")), std::string(whole.begin(), whole.end() - 3));
    EXPECT_EQ(world->loadPlayerState("players/bob.dat", *player), LocalWorld::PlayerFileState::Loaded);
}

}  // namespace

namespace {

// A background save compresses and writes on helper jobs of the pool while
// chunks of the same files load on other workers.
TEST_F(WorldDirectory, ThreadsOfASaveAndOfChunkLoadsShareTheFiles) {
    constexpr int count = 120;
    const int ids[3] = {0, id("test:stone"), id("test:dirt")};
    auto gridAt = [&](int i) {
        Chunk chunk(std::weak_ptr<ChunkTree>(), 16 * i, 0, 0);
        for (int c = 0; c < Chunk::numCells; ++c) chunk.ids[c] = ids[(c * 7 + i) % 3];
        Bytes bytes;
        chunk.toGridBytes(bytes);
        return bytes;
    };
    for (int i = 0; i < count; ++i) world->planner.write(formatString("chunks/x$+/y0/z0/grid.dat", 16 * i), gridAt(i));
    world->lastSaveEnd = uint32_t(getTicksMs()) - 5000;
    world->update();  // starts the background save
    std::vector<std::shared_ptr<Chunk>> chunks;
    for (int i = 0; i < count; ++i) chunks.push_back(world->getChunk(16 * i, 0, 0, true, false));
    test::waitIdle(*world);
    world->generatorQueue.drain(*world->worldGenerator);
    for (int i = 0; i < count; ++i) ASSERT_FALSE(chunks[i]->isLoading()) << i;
    for (int i = 0; i < count; ++i) {
        Bytes loaded, stored;
        chunks[i]->toGridBytes(loaded);
        EXPECT_EQ(loaded, gridAt(i)) << i;
        ASSERT_TRUE(world->dataManager.read(formatString("chunks/x$+/y0/z0/grid.dat", 16 * i), stored));
        EXPECT_EQ(stored, gridAt(i)) << i;
    }
}

}  // namespace
