/*
 * Tests a single-player world opened in a temporary folder: the player is entity one with every
 * permission, its state is staged once its chunks have loaded and is brought back by the final
 * save, a damaged player file is moved aside, chat lines run as commands, and chunk loads are
 * ordered by distance. Each test opens its own world and closes it as the client does.
 * `tickUntilSurroundingsLoaded` ticks until the 27 chunks around the player are present. Worker
 * holds stop the pool, so a tick or a queue of loads can be checked before any load runs.
 */
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "Core/Format.h"
#include "Core/Settings.h"
#include "Core/WorkerPool.h"
#include "World/ChunkTree.h"
#include "World/Player.h"
#include "World/SinglePlayerWorld.h"
#include "WorldFixtures.h"

namespace fs = std::filesystem;

namespace {

class SinglePlayer : public ::testing::Test {
protected:
    void SetUp() override {
        test::testBlocks();
        test::events().clear();
        settings.viewDistance = 2;  // the chunks kept around the player reach one beyond its neighbours
    }
    void TearDown() override { close(); }
    void open() { world = std::make_shared<SinglePlayerWorld>(directory()); }
    // Closes as the client does: closing set, close, wait until idle, drop.
    void close() {
        if (!world) return;
        test::closeWorld(*world);
        world.reset();
    }
    std::string directory() { return (dir.path() / "world").string(); }
    fs::path file(const std::string& name) { return dir.path() / "world" / name; }
    // Ticks until the chunks around the player have loaded.
    void tickUntilSurroundingsLoaded() {
        const glm::dvec3 at = world->getThePlayer()->position;
        // Rounds each coordinate down to its chunk origin; floor keeps negatives right, so y =
        // -7.25 gives floor(-0.45) * 16 = -16, not 0.
        int x = int(std::floor(at.x / 16)) * 16, y = int(std::floor(at.y / 16)) * 16, z = int(std::floor(at.z / 16)) * 16;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            world->update();
            bool loaded = true;
            for (int dx : {-16, 0, 16}) {
                for (int dy : {-16, 0, 16}) {
                    for (int dz : {-16, 0, 16}) loaded = loaded && world->isChunkLoaded(x + dx, y + dy, z + dz);
                }
            }
            if (loaded) break;
            // A failed assertion returns from this helper only; the test goes on to its later
            // checks.
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the player's surroundings did not load";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // One more tick after the last load, so that a whole tick runs with every surrounding
        // chunk present; the state test expects the player file to be staged by then.
        world->update();
    }

    test::TempDir dir;
    std::shared_ptr<SinglePlayerWorld> world;
};

TEST_F(SinglePlayer, ThePlayerIsEntityOneWithEveryPermissionAtEveryOpening) {
    for (int opening = 0; opening < 2; ++opening) {
        open();
        std::shared_ptr<Player> player = world->getThePlayer();
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->id, 1u);
        // All 64 permission bits set.
        EXPECT_EQ(player->permissions, ~uint64_t(0));
        EXPECT_EQ(player->type, "main:player");
        ASSERT_EQ(world->entities.size(), 1u);
        EXPECT_EQ(world->entities.at(1), player);
        // The next id handed out is 2, so ids carry on past the player at each opening.
        EXPECT_EQ(world->allocEntityId(), 2u);
        close();
    }
}

TEST_F(SinglePlayer, ThePlayersStateIsSavedWithTheWorldAndRestored) {
    open();
    std::shared_ptr<Player> player = world->getThePlayer();
    player->position = {3.5, -7.25, 20.0};
    player->yaw = 1.25f;
    player->pitch = -0.5f;
    player->inventory[3] = test::coal(5);
    Bytes expected, staged;
    {
        // No chunk can load during this tick, however the threads are scheduled.
        test::WorkerHold holds;
        ASSERT_TRUE(holds.holdsAll());
        world->update();
        // With the chunks still unloaded, the player's file must not be staged yet.
        EXPECT_FALSE(world->planner.readStaged("singleplayer.dat", staged)) << "staged before its chunks loaded";
    }
    tickUntilSurroundingsLoaded();
    // Serialised only after the loads, so it matches the state of the tick that staged the file.
    player->serializeState(expected);
    ASSERT_TRUE(world->planner.readStaged("singleplayer.dat", staged));
    EXPECT_EQ(staged, expected);

    // Moved between the last tick and leaving: the final save has it too.
    player->position.x = 4.5;
    const glm::dvec3 left = player->position;
    close();
    // The save may store the file plain or gzip-compressed, so either name counts.
    EXPECT_TRUE(fs::exists(file("singleplayer.dat")) || fs::exists(file("singleplayer.dat.gz")));

    open();
    player = world->getThePlayer();
    EXPECT_EQ(player->id, 1u);
    EXPECT_EQ(player->position, left);
    EXPECT_EQ(player->yaw, 1.25f);
    EXPECT_EQ(player->pitch, -0.5f);
    EXPECT_EQ(player->inventory[3].getItem(), test::coal(1).getItem());
    EXPECT_EQ(player->inventory[3].getCount(), 5);
    EXPECT_EQ(player->permissions, ~uint64_t(0)) << "permissions are not stored; they are granted";
}

TEST_F(SinglePlayer, ADamagedPlayerFileIsKeptBesideAndThePlayerStartsAnew) {
    open();
    const glm::dvec3 start = world->getThePlayer()->position;
    // Position, motion and angles readable, the inventory cut short: the
    // position must not survive from the damaged file.
    Player moved(*world, "main:player", 1, "");
    moved.position = {100, 200, 300};
    Bytes bytes;
    moved.serializeState(bytes);
    // Keeps the first 60 bytes: per the comment above, enough for position, motion and angles but
    // not the whole inventory.
    bytes.resize(60);
    close();
    test::writeFile(file("singleplayer.dat"), std::string(bytes.begin(), bytes.end()));

    open();
    EXPECT_EQ(world->getThePlayer()->position, start);
    EXPECT_EQ(world->getThePlayer()->permissions, ~uint64_t(0));
    // The damaged file is renamed at opening, so nothing is left under the plain name.
    EXPECT_FALSE(fs::exists(file("singleplayer.dat")));
    EXPECT_EQ(test::readFile(file("singleplayer.dat.damaged")), std::string(bytes.begin(), bytes.end()));
    close();
    EXPECT_TRUE(fs::exists(file("singleplayer.dat"))) << "the new player is saved beside the damaged copy";
    EXPECT_TRUE(fs::exists(file("singleplayer.dat.damaged")));
}

TEST_F(SinglePlayer, EveryChatLineIsACommandWithOrWithoutItsSlash) {
    struct Case {
        Bytes message;
        std::optional<std::string> text;
    };
    // A chat message is a uint32 tag of 10 followed by the text bytes.
    auto chat = [](const std::string& text) {
        Bytes message = serialize(uint32_t(10));
        message.insert(message.end(), text.begin(), text.end());
        return message;
    };
    const Case cases[] = {
        {chat("time 6"), "time 6"},
        {chat("/time 6"), "/time 6"},
        {chat(std::string("ab\0cd", 5)), "ab"},
        {chat(std::string(1, '\0')), ""},
        {chat(""), std::nullopt},  // four bytes: not chat
        {serialize(uint32_t(3), uint32_t(0)), std::nullopt},
        {Bytes{10, 0}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SinglePlayerWorld::chatText(c.message.data(), c.message.size()), c.text);

    open();
    std::shared_ptr<Player> player = world->getThePlayer();
    for (const char* line : {"frobnicate now", "/frobnicate now"}) {
        Bytes message = chat(line);
        player->sendMessage(message);  // delivered at once to the same player
        ASSERT_FALSE(player->chatLines.empty()) << line;
        EXPECT_EQ(player->chatLines.back().text, "Unknown command 'frobnicate'") << line;
        player->chatLines.clear();
    }
    player->sendMessage(chat(std::string(1, '\0')));
    EXPECT_TRUE(player->chatLines.empty()) << "an empty line does nothing";
}

TEST_F(SinglePlayer, NearerChunksLoadFirst) {
    open();
    std::shared_ptr<Player> player = world->getThePlayer();
    player->position = {0, 0, 0};
    // With the player at the origin the deadline is the distance divided by 512: 512 gives 1.0 and
    // 16 gives 16/512.
    EXPECT_EQ(world->getChunkGenRelativeDeadline(512, 0, 0), 1.0f);
    EXPECT_EQ(world->getChunkGenRelativeDeadline(0, 0, 0), 0.0f);
    EXPECT_EQ(world->getChunkGenRelativeDeadline(0, -16, 0), 16.0f / 512);
    EXPECT_EQ(world->getChunkGenRelativeDeadline(0, 0, 1024), 2.0f) << "not capped";

    // Every chunk around the player has a stored grid with one machine cell,
    // so each load ends on the tick thread, in the order the loads ran.
    settings.viewDistance = 2;
    player->position = {5, 6, 7};
    // Four origins per axis (-32, -16, 0, 16) give the 64 chunks counted below.
    for (int x = -32; x < 32; x += 16) {
        for (int y = -32; y < 32; y += 16) {
            for (int z = -32; z < 32; z += 16) {
                Chunk grid(std::weak_ptr<ChunkTree>(), x, y, z);
                grid.at(1, 2, 3) = world->getBlockId("main:testMachine");
                Bytes bytes;
                grid.toGridBytes(bytes);
                // Staged in the planner, so each load reads this grid and builds its machine on
                // the tick thread.
                world->planner.write(formatString("$+/grid.dat", LocalWorld::chunkDirectory(x, y, z)), bytes);
            }
        }
    }

    // Hold every worker of the pool; the loads queue up behind the holds.
    test::WorkerHold holds;
    const int workers = holds.workers();
    ASSERT_TRUE(holds.holdsAll()) << "the pool has another size than " << workers;
    // Queues the loads around the player while every worker is held.
    world->onPlayerUpdateBegins(*player);
    const int numChunks = 64;
    // Each held worker counts as one pending task, plus one task per queued load.
    ASSERT_EQ(getPendingTasks(), workers + numChunks);

    // The worker of the first hold got every workers-th load, in the tree's
    // order; released alone, it runs them nearest first.
    holds.release(1);
    // Rounded up: with 4 workers the first worker's share is 16 loads.
    const size_t share = (numChunks + workers - 1) / workers;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (test::events().size() < share && std::chrono::steady_clock::now() < deadline) {
        // Loads finish on the tick thread; draining the generator queue lets them end and record
        // their events.
        world->generatorQueue.drain(*world->worldGenerator);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<int> buckets;
    for (const std::string& event : test::events()) {
        int x, y, z;
        ASSERT_EQ(std::sscanf(event.c_str(), "machine made %d %d %d", &x, &y, &z), 3) << event;
        // `& ~15` takes the machine cell back to its chunk origin: -31 becomes -32, 1 stays 0.
        buckets.push_back(WorkerQueues::bucketOf(world->getChunkGenRelativeDeadline(x & ~15, y & ~15, z & ~15)));
    }
    // The other workers are released and the world waits until idle, so all 64 loads end before
    // the counts are checked.
    holds.release(workers);
    test::waitIdle(*world);
    world->generatorQueue.drain(*world->worldGenerator);

    ASSERT_EQ(buckets.size(), share);
    EXPECT_TRUE(std::is_sorted(buckets.begin(), buckets.end())) << ::testing::PrintToString(buckets);
    // The released worker's share must span at least two buckets, otherwise a sorted order would
    // prove nothing.
    EXPECT_GE(buckets.back() - buckets.front(), 2) << ::testing::PrintToString(buckets);
    EXPECT_EQ(test::events().size(), size_t(numChunks));
}

}  // namespace
