// Playing on the real server: what one client does reaches the others, and
// what it changes is saved.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <tuple>
#include <vector>
#include <thread>

#include "Core/Format.h"
#include "Net/ClientConnection.h"
#include "Net/Messenger.h"
#include "Net/ServerLoop.h"
#include "NetTestSupport.h"
#include "ServerProcess.h"
#include "TestSupport.h"
#include "World/Chunk.h"
#include "World/Gzip.h"

namespace {

class Play : public test::InTempDir {
protected:
    void SetUp() override {
        test::InTempDir::SetUp();
        server.configure("viewDistance=3");
        server.writeWorld(7);
        server.addUser("alice", "pw-alice", true);
        server.addUser("bob", "pw-bob", false);
    }
    test::TempDir serverDir;
    ServerProcess server{serverDir.path()};
};

// Waits until the server's state of our player has stood still for 20 states.
std::optional<PlayerStateMessage> settle(HeadlessClient& client) {
    std::optional<PlayerStateMessage> last;
    for (int i = 0, still = 0; i < 1000; ++i) {
        client.clear();
        if (!client.waitFor([](const auto& r) { return r.ownStates > 0; }, 5)) return std::nullopt;
        auto state = client.snapshot().ownState;
        still = last && state->position == last->position ? still + 1 : 0;
        if (still == 20) return state;
        last = state;
    }
    return std::nullopt;
}

int blockId(const HeadlessClient& client, const std::string& name) {
    const auto& names = client.blockNames();
    return int(std::find(names.begin(), names.end(), name) - names.begin());
}

// An administrator gives itself dirt and places one block on the ground
// beside it; the update that placed it.
std::optional<Protocol::BlockUpdate> placeDirt(HeadlessClient& client) {
    auto standing = settle(client);
    if (!standing) return std::nullopt;
    const int dirt = blockId(client, "main:dirt");
    client.clear();
    client.sendChat("/giveme main:dirt");
    const glm::vec3 eye(standing->position);
    client.sendPlayerMessage(serialize(uint32_t(Player::MessageType::Use), eye.x, eye.y, eye.z, 1.0f, 0.0f, -1.0f));
    auto placed = [dirt](const HeadlessClient::Received& r) {
        return std::any_of(r.blockUpdates.begin(), r.blockUpdates.end(), [&](auto& u) { return u.id == dirt; });
    };
    if (!client.waitFor(placed, 10)) return std::nullopt;
    auto updates = client.snapshot().blockUpdates;
    return *std::find_if(updates.begin(), updates.end(), [&](auto& u) { return u.id == dirt; });
}

struct ChunkCounts {
    size_t inMemory = 0, idle = 0;
};

// Asks the server for a report (SIGUSR1) and reads its chunk counts.
std::optional<ChunkCounts> reportChunks(ServerProcess& server) {
    auto reports = [](const std::string& log) {
        size_t count = 0;
        for (size_t at = log.find("Chunks: "); at != std::string::npos; at = log.find("Chunks: ", at + 1)) ++count;
        return count;
    };
    const size_t before = reports(server.log());
    server.sendSignal(SIGUSR1);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const std::string log = server.log();
        if (reports(log) > before) {
            ChunkCounts counts;
            if (std::sscanf(log.c_str() + log.rfind("Chunks: "), "Chunks: %zu in memory, %zu idle", &counts.inMemory,
                            &counts.idle) == 2) {
                return counts;
            }
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(Play, TwoClientsSeeEachOtherTheirChatAndTheirBlocks) {
    ASSERT_TRUE(server.start());
    LoginResult result;
    auto alice = test::logInAs("alice", "pw-alice", result);
    ASSERT_TRUE(alice);
    auto bob = test::logInAs("bob", "pw-bob", result);
    ASSERT_TRUE(bob);

    // Each learns of the other's player.
    EXPECT_TRUE(alice->waitFor([&](const auto& r) { return contains(r.chat, "'bob' joined the game."); }, 10));
    auto created = [](uint64_t id) {
        return [id](const HeadlessClient::Received& r) {
            return std::count(r.createdEntities.begin(), r.createdEntities.end(), id) > 0;
        };
    };
    EXPECT_TRUE(alice->waitFor(created(bob->playerId()), 10));
    EXPECT_TRUE(bob->waitFor(created(alice->playerId()), 10));

    auto placed = placeDirt(*alice);
    ASSERT_TRUE(placed);
    EXPECT_TRUE(bob->waitFor([&](const auto& r) {
        return std::count(r.blockUpdates.begin(), r.blockUpdates.end(), *placed) > 0;
    }, 10));

    // Chat reaches everybody; a chat line addressed to another player's
    // entity is dropped, not said in that player's name.
    Bytes spoof = serialize(uint32_t(Player::MessageType::Chat));
    for (char c : std::string("spoofed")) spoof.push_back(uint8_t(c));
    bob->sendEntityMessage(alice->playerId(), spoof);
    bob->sendChat("hello");
    for (HeadlessClient* client : {alice.get(), bob.get()}) {
        EXPECT_TRUE(client->waitFor([](const auto& r) { return contains(r.chat, "<bob> hello"); }, 10));
        EXPECT_FALSE(contains(client->snapshot().chat, "<alice> spoofed"));
    }

    bob->logout();
    EXPECT_TRUE(alice->waitFor([&](const auto& r) {
        return contains(r.chat, "'bob' left the game.") &&
               std::count(r.deletedEntities.begin(), r.deletedEntities.end(), bob->playerId()) > 0;
    }, 10));
    EXPECT_EQ(server.stop(), 0);
    const std::string log = server.log();
    EXPECT_NE(log.find("[CHAT] <bob> hello"), std::string::npos);
    EXPECT_EQ(log.find("spoofed"), std::string::npos);
}

TEST_F(Play, PlacedBlockAndPlayerSurviveARestart) {
    ASSERT_TRUE(server.start());
    LoginResult result;
    std::optional<Protocol::BlockUpdate> placed;
    PlayerStateMessage standing;
    {
        auto alice = test::logInAs("alice", "pw-alice", result);
        ASSERT_TRUE(alice);
        placed = placeDirt(*alice);
        ASSERT_TRUE(placed);
        standing = *alice->snapshot().ownState;
        // Still playing when the server is interrupted.
        EXPECT_EQ(server.stop(), 0);
    }
    const std::string log = server.log();
    EXPECT_NE(log.find("Shutting down server..."), std::string::npos);
    EXPECT_NE(log.find("Shutdown complete."), std::string::npos);

    ASSERT_TRUE(server.start());
    auto alice = test::logInAs("alice", "pw-alice", result);
    ASSERT_TRUE(alice);
    PlayerStateMessage saved;
    ASSERT_NE(deserialize(alice->loginState().data(), 24, saved.position.x, saved.position.y, saved.position.z), 0u);
    EXPECT_LT(glm::length(saved.position - standing.position), 1.0);
    alice->sender().sendChunkRequest(placed->x, placed->y, placed->z);
    ASSERT_TRUE(alice->waitFor([](const auto& r) { return !r.chunks.empty(); }, 20));
    const Protocol::ChunkDataPayload chunk = alice->snapshot().chunks.front();
    EXPECT_EQ(chunk.x, placed->x & ~15);
    const int cell = (placed->x & 15) + 16 * (placed->y & 15) + 256 * (placed->z & 15);
    EXPECT_EQ(chunk.ids[cell], placed->id);
    EXPECT_EQ(server.stop(), 0);
}

// The world's folder vanishes while a player builds (moved away, as a full
// or lost disk would fail every write): the server keeps serving, says so once
// in its log and to every player, and once the folder is back the next save
// writes the edits made meanwhile.
TEST_F(Play, SavesThatFailAreToldAndTheEditsSavedOnceTheDiskIsBack) {
    ASSERT_TRUE(server.start());
    LoginResult result;
    std::optional<Protocol::BlockUpdate> placed;
    {
        auto alice = test::logInAs("alice", "pw-alice", result);
        auto bob = test::logInAs("bob", "pw-bob", result);
        ASSERT_TRUE(alice && bob);
        const std::filesystem::path world = serverDir.path() / "server/world";
        std::filesystem::rename(world, serverDir.path() / "server/world-away");
        auto failed = [](const HeadlessClient::Received& r) {
            return std::any_of(r.chat.begin(), r.chat.end(), [](const std::string& line) {
                return line == "Saving the world failed: No such file or directory. It is tried again every few "
                               "seconds.";
            });
        };
        EXPECT_TRUE(bob->waitFor(failed, 20));
        placed = placeDirt(*alice);
        ASSERT_TRUE(placed);
        // A few more saves fail alike, then the folder is back.
        std::this_thread::sleep_for(std::chrono::seconds(5));
        std::filesystem::rename(serverDir.path() / "server/world-away", world);
        auto again = [](const HeadlessClient::Received& r) { return contains(r.chat, "The world is saved again."); };
        EXPECT_TRUE(bob->waitFor(again, 20));
        EXPECT_TRUE(alice->waitFor(again, 20));
        EXPECT_EQ(server.stop(), 0);
    }
    const std::string log = server.log();
    size_t errors = 0;
    for (size_t at = log.find("[ERROR] Failed to"); at != std::string::npos; at = log.find("[ERROR] Failed to", at + 1)) {
        ++errors;
    }
    EXPECT_EQ(errors, 1u) << log;
    EXPECT_NE(log.find("[INFO] The world is saved again"), std::string::npos);

    ASSERT_TRUE(server.start());
    auto alice = test::logInAs("alice", "pw-alice", result);
    ASSERT_TRUE(alice);
    alice->sender().sendChunkRequest(placed->x, placed->y, placed->z);
    ASSERT_TRUE(alice->waitFor([](const auto& r) { return !r.chunks.empty(); }, 20));
    const Protocol::ChunkDataPayload chunk = alice->snapshot().chunks.front();
    const int cell = (placed->x & 15) + 16 * (placed->y & 15) + 256 * (placed->z & 15);
    EXPECT_EQ(chunk.ids[cell], placed->id);
    EXPECT_EQ(server.stop(), 0);
}

// With no idle chunk kept, the chunks a player leaves are freed once saved:
// the server then holds only the chunks around the player. The edit left
// behind is read back from its file, also after the server was killed.
TEST_F(Play, AnEditLeftFarBehindIsFreedAndFoundAgainAlsoAfterAKill) {
    server.setEnvironment("KETTLEBRIM_IDLE_CHUNKS", "0");
    ASSERT_TRUE(server.start());
    LoginResult result;
    std::optional<Protocol::BlockUpdate> placed;
    {
        auto alice = test::logInAs("alice", "pw-alice", result);
        ASSERT_TRUE(alice);
        placed = placeDirt(*alice);
        ASSERT_TRUE(placed);
        alice->sendChat(formatString("/tp $+ $+ $+", placed->x + 4000, placed->y, placed->z));
        // At view distance 3 a player holds at most 7 chunks along each axis
        // (the chunks it left behind are as many again).
        const size_t held = 7 * 7 * 7;
        std::optional<ChunkCounts> counts;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            counts = reportChunks(server);
            ASSERT_TRUE(counts) << "no chunk counts in the server's log";
        } while ((counts->idle != 0 || counts->inMemory > held) && std::chrono::steady_clock::now() < deadline);
        EXPECT_EQ(counts->idle, 0u);
        EXPECT_LE(counts->inMemory, held);
        server.sendSignal(SIGKILL);
    }

    ASSERT_TRUE(server.start());
    auto alice = test::logInAs("alice", "pw-alice", result);
    ASSERT_TRUE(alice);
    alice->sendChat(formatString("/tp $+ $+ $+", placed->x, placed->y + 1, placed->z));
    alice->sender().sendChunkRequest(placed->x, placed->y, placed->z);
    ASSERT_TRUE(alice->waitFor([](const auto& r) { return !r.chunks.empty(); }, 20));
    const Protocol::ChunkDataPayload chunk = alice->snapshot().chunks.front();
    EXPECT_EQ(glm::ivec3(chunk.x, chunk.y, chunk.z), glm::ivec3(placed->x, placed->y, placed->z) & ~15);
    const int cell = (placed->x & 15) + 16 * (placed->y & 15) + 256 * (placed->z & 15);
    EXPECT_EQ(chunk.ids[cell], placed->id);
    EXPECT_EQ(server.stop(), 0);
}

// A thousand chunk files around a player that cannot be read (a folder in
// place of each): the chunks it asks for there wait, a chunk it asks for
// beyond them still arrives, and once the files can be read the waiting
// ones arrive with their content.
TEST_F(Play, ChunksWhoseFilesCannotBeReadHoldUpNoOtherChunk) {
    // 11 × 10 × 10 chunks around chunk (2000, 0, 65), high above the terrain.
    std::vector<glm::ivec3> unreadable;
    for (int x = 1995; x < 2006; ++x) {
        for (int y = -5; y < 5; ++y) {
            for (int z = 61; z < 71; ++z) unreadable.emplace_back(x, y, z);
        }
    }
    auto gridFile = [&](const glm::ivec3& chunk) {
        return server.dir / "server/world" /
               formatString("chunks/x$+/y$+/z$+/grid.dat", 16 * chunk.x, 16 * chunk.y, 16 * chunk.z);
    };
    for (const glm::ivec3& chunk : unreadable) std::filesystem::create_directories(gridFile(chunk));
    ASSERT_TRUE(server.start());
    LoginResult result;
    auto alice = test::logInAs("alice", "pw-alice", result);
    ASSERT_TRUE(alice);
    alice->sendChat("/tp 32008 8 1048");
    ASSERT_TRUE(alice->waitFor(
        [](const auto& r) { return r.ownState && std::abs(r.ownState->position.x - 32008) < 1; }, 20));
    // 300 of them, nearest first, then one beyond them.
    std::vector<size_t> asked(unreadable.size());
    for (size_t i = 0; i < asked.size(); ++i) asked[i] = i;
    auto distance = [&](size_t i) {
        const glm::ivec3 d = unreadable[i] - glm::ivec3(2000, 0, 65);
        return d.x * d.x + d.y * d.y + d.z * d.z;
    };
    std::stable_sort(asked.begin(), asked.end(), [&](size_t a, size_t b) { return distance(a) < distance(b); });
    asked.resize(300);
    for (size_t i : asked) alice->sender().sendChunkRequest(16 * unreadable[i].x, 16 * unreadable[i].y, 16 * unreadable[i].z);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_TRUE(alice->snapshot().chunks.empty());
    alice->sender().sendChunkRequest(16 * 2020, 0, 16 * 65);
    ASSERT_TRUE(alice->waitFor([](const auto& r) { return !r.chunks.empty(); }, 20));
    EXPECT_EQ(glm::ivec3(alice->snapshot().chunks.front().x, alice->snapshot().chunks.front().y,
                         alice->snapshot().chunks.front().z),
              glm::ivec3(16 * 2020, 0, 16 * 65));

    // The compressed file is there before the folder goes: no try finds
    // the chunk missing (and generates it).
    const int stone = blockId(*alice, "main:stone");
    for (size_t i = 0; i < unreadable.size(); ++i) {
        Bytes grid(Chunk::gridBytesSize, 0);
        for (int cell = 0; cell < Chunk::numCells; ++cell) {
            grid[4 * cell] = uint8_t(stone);
            grid[4 * cell + 1] = uint8_t(stone >> 8);
        }
        grid[4 * Chunk::numCells] = uint8_t(i);
        grid[4 * Chunk::numCells + 1] = uint8_t(i >> 8);
        const Bytes gzip = gzipLevel9(grid.data(), grid.size());
        test::writeFile(gridFile(unreadable[i]).string() + ".gz", std::string(gzip.begin(), gzip.end()));
        std::filesystem::remove(gridFile(unreadable[i]));
    }
    ASSERT_TRUE(alice->waitFor([&](const auto& r) { return r.chunks.size() == asked.size() + 1; }, 60));
    std::map<std::tuple<int, int, int>, Protocol::ChunkDataPayload> arrived;
    for (const auto& chunk : alice->snapshot().chunks) arrived[{chunk.x / 16, chunk.y / 16, chunk.z / 16}] = chunk;
    for (size_t i : asked) {
        auto found = arrived.find({unreadable[i].x, unreadable[i].y, unreadable[i].z});
        ASSERT_NE(found, arrived.end()) << "chunk " << i;
        EXPECT_EQ(found->second.ids[0], stone);
        EXPECT_EQ(found->second.metas[0], uint8_t(i));
        EXPECT_EQ(found->second.metas[1], uint8_t(i >> 8));
    }
    EXPECT_EQ(server.stop(), 0);
}

}  // namespace
