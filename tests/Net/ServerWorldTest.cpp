// The server's world with players on socket pairs: what it broadcasts, what
// it accepts from a connection and what it refuses.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <thread>

#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "Core/Format.h"
#include "Core/Settings.h"
#include "GameWorld.h"
#include "Net/Messenger.h"
#include "Net/ServerWorld.h"
#include "Net/UserDB.h"
#include "NetFixtures.h"
#include "TestSupport.h"
#include "World/Chunk.h"
#include "World/ChunkTree.h"
#include "World/Gzip.h"
#include "World/Player.h"

namespace {

using Protocol::MessageType;

struct Client {
    std::shared_ptr<Player> player;
    std::shared_ptr<Messenger> messenger;
    std::shared_ptr<Socket> socket;  // the client's end
};

class ServerWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::registerGame();
        settings.viewDistance = 2;
        world = std::make_unique<ServerWorld>((dir.path() / "world").string(), users);
    }
    void TearDown() override {
        world->disconnectAll();
        world->close();
        while (world->isBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        world.reset();
    }

    Client join(const std::string& name, uint64_t permissions = 0) {
        Client client;
        client.player = world->addPlayer(name, permissions);
        auto [ours, theirs] = test::socketPair();
        client.messenger = std::make_shared<Messenger>(ours);
        client.socket = theirs;
        world->attachMessenger(name, client.messenger);
        return client;
    }
    // The same over a TCP connection on the loopback interface.
    Client joinOverTcp(const std::string& name) {
        Client client;
        client.player = world->addPlayer(name, 0);
        auto [accepted, connecting] = test::loopbackConnection();
        EXPECT_TRUE(accepted && connecting);
        if (!accepted) return client;
        client.messenger = std::make_shared<Messenger>(accepted);
        client.socket = connecting;
        world->attachMessenger(name, client.messenger);
        return client;
    }
    // A loaded chunk at the origin made of stone, with air above z = 16.
    std::shared_ptr<Chunk> stoneChunk() {
        auto chunk = world->getChunk(0, 0, 0, true, false);
        for (int i = 0; i < 1000 && chunk->isLoading(); ++i) {
            world->update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_FALSE(chunk->isLoading());
        const int stone = world->getBlockId("main:stone");
        for (int i = 0; i < Chunk::numCells; ++i) chunk->ids[i] = stone;
        return chunk;
    }
    void frame(const Client& client, MessageType type, const Bytes& payload) {
        world->onFrame(client.player->name, client.messenger, uint32_t(type), payload);
    }
    void toEntity(const Client& client, uint64_t id, const Bytes& message) {
        Bytes payload = serialize(id);
        payload.insert(payload.end(), message.begin(), message.end());
        frame(client, MessageType::EntityMessage, payload);
    }
    static std::vector<Protocol::Frame> ofType(const std::vector<Protocol::Frame>& frames, MessageType type) {
        std::vector<Protocol::Frame> matching;
        for (const auto& f : frames) {
            if (f.type == uint32_t(type)) matching.push_back(f);
        }
        return matching;
    }
    static std::vector<std::string> chat(const std::vector<Protocol::Frame>& frames) {
        std::vector<std::string> lines;
        for (const auto& f : ofType(frames, MessageType::Chat)) lines.emplace_back(f.payload.begin() + 3, f.payload.end());
        return lines;
    }
    // What the server has sent the client so far, once the world thread's
    // pass is over (the server loop ends each with releaseSends).
    std::vector<Protocol::Frame> sent(const Client& client) {
        world->releaseSends();
        return test::framesSent(*client.messenger, *client.socket);
    }
    static Bytes stateMessage(glm::dvec3 position, uint32_t flags = 0, float yaw = 0) {
        return serialize(uint32_t(3), uint32_t(0), position.x, position.y, position.z, 0.0f, 0.0f, 0.0f, yaw, 0.0f,
                         uint32_t(0), flags, uint32_t(0));
    }
    static Bytes chatMessage(const std::string& text) {
        Bytes message = serialize(uint32_t(Player::MessageType::Chat));
        message.insert(message.end(), text.begin(), text.end());
        return message;
    }

    test::TempDir dir;
    UserDB users{(dir.path() / "users").string()};
    std::unique_ptr<ServerWorld> world;
};

TEST_F(ServerWorldTest, CellChangesGoOutOncePerTickInOrder) {
    auto chunk = stoneChunk();
    world->setBlockAt(1, 1, 1, 0, 0, false);  // nobody plays: nothing is recorded
    Client alice = join("alice"), bob = join("bob");
    world->update();
    EXPECT_TRUE(ofType(sent(alice), MessageType::BlockUpdates).empty());

    world->setBlockAt(2, 2, 2, 0, 0, false);
    world->setBlockAt(2, 2, 2, world->getBlockId("main:dirt"), 3, false);
    world->update();
    for (const Client* client : {&alice, &bob}) {
        auto updates = ofType(sent(*client), MessageType::BlockUpdates);
        ASSERT_EQ(updates.size(), 1u);
        auto records = Protocol::decodeBlockUpdates(updates[0].payload.data(), updates[0].payload.size());
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0], (Protocol::BlockUpdate{2, 2, 2, 0, 0}));
        EXPECT_EQ(records[1], (Protocol::BlockUpdate{2, 2, 2, world->getBlockId("main:dirt"), 3}));
    }
}

// Water levelling out over the ground is written by the fluid physics, not
// by a player's edit: each cell it reaches still goes out to the clients,
// here over real TCP connections on the loopback interface.
TEST_F(ServerWorldTest, SpreadingWaterReachesTheClientsOverTcp) {
    stoneChunk();
    Client alice = joinOverTcp("alice"), bob = joinOverTcp("bob");
    ASSERT_TRUE(alice.socket && bob.socket);
    for (const Client* client : {&alice, &bob}) client->player->position = {6.5, 4.5, 17.0};
    // A full cell of water at one end of a trench of four empty cells in
    // the top layer of the stone.
    const int water = world->getBlockId("main:waterBlock");
    for (int x = 5; x <= 8; ++x) world->setBlockAt(x, 4, 15, 0, 0, false);
    world->setBlockAt(4, 4, 15, water, 255, false);
    // Water waits for the chunks around it, which load on the workers: the
    // ticks go on until they have, however slowly the workers are scheduled.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (bool loaded = false; !loaded;) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the chunks around the trench did not load";
        world->update();
        loaded = true;
        for (int x = -16; x <= 16; x += 16) {
            for (int y = -16; y <= 16; y += 16) {
                for (int z = -16; z <= 32; z += 16) loaded = loaded && world->isChunkLoaded(x, y, z);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (const Client* client : {&alice, &bob}) sent(*client);

    world->sendSignal(4, 4, 15, 0, 1);
    for (int tick = 0; tick < 4; ++tick) world->update();
    for (const Client* client : {&alice, &bob}) {
        // The last word on each cell of the trench, as the client heard it.
        std::map<int, Protocol::BlockUpdate> trench;
        for (const auto& frame : ofType(sent(*client), MessageType::BlockUpdates)) {
            for (const auto& u : Protocol::decodeBlockUpdates(frame.payload.data(), frame.payload.size())) {
                if (u.y == 4 && u.z == 15 && u.x >= 4 && u.x <= 8) trench[u.x] = u;
            }
        }
        ASSERT_EQ(trench.size(), 5u) << client->player->name;
        int units = 0;
        for (const auto& [x, u] : trench) {
            EXPECT_EQ(u.id, water) << x;
            EXPECT_EQ(world->getBlockAt(x, 4, 15)->name, "main:waterBlock") << x;
            EXPECT_EQ(u.meta, world->getBlockMeta(x, 4, 15)) << x;
            units += u.meta + 1;
        }
        EXPECT_EQ(units, 256) << "the water spread as it was, no more and no less";
    }
}

TEST_F(ServerWorldTest, JoiningLeavingAndEntityMessagesOnlyForOnesOwnPlayer) {
    Client alice = join("alice");
    sent(alice);
    Client bob = join("bob");
    EXPECT_EQ(chat(sent(alice)), std::vector<std::string>{"'bob' joined the game."});
    EXPECT_TRUE(chat(sent(bob)).empty());

    const Bytes selectSlot = serialize(uint32_t(Player::MessageType::SelectSlot), uint32_t(4));
    toEntity(bob, alice.player->id, selectSlot);  // not bob's to say
    toEntity(bob, bob.player->id, selectSlot);
    EXPECT_EQ(alice.player->getSelectedSlot(), 0);
    EXPECT_EQ(bob.player->getSelectedSlot(), 4);

    frame(bob, MessageType::EntityMessage, Bytes(7, 0));
    frame(bob, MessageType::ChunkRequest, Bytes(11, 0));
    frame(bob, MessageType::ChunkRequest, Bytes(13, 0));
    frame(bob, MessageType::CreateEntity, Bytes());
    std::vector<std::string> errors;
    for (const auto& f : ofType(sent(bob), MessageType::ProtocolError)) {
        errors.emplace_back(f.payload.begin(), f.payload.end());
    }
    EXPECT_EQ(errors, (std::vector<std::string>{"EntityMessage too short", "incorrect size of ChunkRequest payload",
                                                "incorrect size of ChunkRequest payload",
                                                "Unrecognised message type: '7'"}));

    const uint64_t bobId = bob.player->id;
    world->removePlayer("bob", bob.messenger);
    EXPECT_FALSE(bob.messenger->isConnected());
    auto frames = sent(alice);
    EXPECT_EQ(chat(frames), std::vector<std::string>{"'bob' left the game."});
    auto deleted = ofType(frames, MessageType::DeleteEntity);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].payload, serialize(bobId));
    EXPECT_EQ(world->entities.count(bobId), 0u);
    // A frame of that connection still queued changes nothing now.
    toEntity(bob, bobId, selectSlot);
}

// Frames for every player are gathered and handed out together; what goes to
// one player alone still arrives in the order it was sent, and a player who
// logs in later gets nothing gathered before.
TEST_F(ServerWorldTest, FramesForAllAndForOneKeepTheirOrder) {
    Client alice = join("alice"), bob = join("bob");
    sent(alice);
    sent(bob);
    toEntity(bob, bob.player->id, chatMessage("one"));
    frame(alice, MessageType::TimeOfDay, Bytes());
    toEntity(bob, bob.player->id, chatMessage("two"));
    Client carol = join("carol");
    toEntity(bob, bob.player->id, chatMessage("three"));

    std::vector<std::pair<uint32_t, std::string>> seen;
    for (const auto& f : sent(alice)) {
        if (f.type == uint32_t(MessageType::Chat)) seen.emplace_back(f.type, std::string(f.payload.begin() + 3, f.payload.end()));
        if (f.type == uint32_t(MessageType::TimeOfDay)) seen.emplace_back(f.type, "");
    }
    const uint32_t chatType = uint32_t(MessageType::Chat);
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, std::string>>{{chatType, "<bob> one"},
                                                                   {uint32_t(MessageType::TimeOfDay), ""},
                                                                   {chatType, "<bob> two"},
                                                                   {chatType, "'carol' joined the game."},
                                                                   {chatType, "<bob> three"}}));
    EXPECT_EQ(chat(sent(carol)), std::vector<std::string>{"<bob> three"});
    EXPECT_EQ(chat(sent(bob)),
              (std::vector<std::string>{"<bob> one", "<bob> two", "'carol' joined the game.", "<bob> three"}));
}

TEST_F(ServerWorldTest, StateMessagesAreCheckedAndCorrected) {
    stoneChunk();
    Client alice = join("alice");
    const glm::dvec3 start(8, 8, 20.5);  // standing on the stone
    alice.player->position = start;
    world->update();  // keeps the chunks around her
    sent(alice);
    auto lastState = [&] {
        std::optional<PlayerStateMessage> state;
        for (const auto& f : ofType(sent(alice), MessageType::EntityMessage)) {
            if (auto s = Player::decodeStateMessage(f.payload.data() + 8, f.payload.size() - 8)) state = s;
        }
        return state;
    };

    toEntity(alice, alice.player->id, stateMessage(start + glm::dvec3(0.2, 0, 0), ControlFlag::Forward, 1.0f));
    EXPECT_EQ(alice.player->position, start + glm::dvec3(0.2, 0, 0));
    EXPECT_EQ(alice.player->controlFlags, ControlFlag::Forward);

    // Into the stone: refused, answered with the server's state and the bit.
    const glm::dvec3 here = alice.player->position;
    toEntity(alice, alice.player->id, stateMessage(glm::dvec3(8, 8, 10)));
    EXPECT_EQ(alice.player->position, here);
    auto correction = lastState();
    ASSERT_TRUE(correction);
    EXPECT_TRUE(correction->controlFlags & ControlFlag::ResyncPending);
    EXPECT_EQ(correction->position, here);
    // Ordinary messages are ignored until the client acknowledges.
    toEntity(alice, alice.player->id, stateMessage(here + glm::dvec3(0, 0.1, 0)));
    EXPECT_EQ(alice.player->position, here);
    toEntity(alice, alice.player->id, stateMessage(here + glm::dvec3(0, 0.1, 0), ControlFlag::ResyncPending));
    EXPECT_EQ(alice.player->position, here + glm::dvec3(0, 0.1, 0));
    EXPECT_EQ(alice.player->controlFlags & ControlFlag::ResyncPending, 0u);

    // Far faster than anyone moves: corrected; absurd numbers: dropped.
    const glm::dvec3 now = alice.player->position;
    toEntity(alice, alice.player->id, stateMessage(now + glm::dvec3(50, 0, 0)));
    EXPECT_EQ(alice.player->position, now);
    EXPECT_TRUE(alice.player->controlFlags & ControlFlag::ResyncPending);
    toEntity(alice, alice.player->id, stateMessage(now, ControlFlag::ResyncPending));
    for (float yaw : {1e30f, -INFINITY, NAN}) {
        toEntity(alice, alice.player->id, stateMessage(now + glm::dvec3(0.1, 0, 0), 0, yaw));
        EXPECT_EQ(alice.player->position, now);
        EXPECT_TRUE(std::isfinite(alice.player->yaw));
    }
}

// The origin a ChunkData frame carries.
glm::ivec3 chunkDataOrigin(const Protocol::Frame& frame) {
    Protocol::ChunkDataPayload payload;
    int result = 0;
    uint64_t length = 0;
    if (!Protocol::inflateChunkData(frame.payload.data(), frame.payload.size(), payload, result, length)) {
        ADD_FAILURE() << "ChunkData that does not inflate";
        return glm::ivec3(INT32_MIN);
    }
    return glm::ivec3(payload.x, payload.y, payload.z);
}

TEST_F(ServerWorldTest, ChunkRequestsAreServedAtABoundedRate) {
    Client alice = join("alice");
    alice.player->position = glm::dvec3(8, 8, 8);
    for (int i = 0; i < 40; ++i) frame(alice, MessageType::ChunkRequest, serialize(int32_t(5), int32_t(6), int32_t(7)));
    std::vector<Protocol::Frame> data;
    world->update();
    data = ofType(sent(alice), MessageType::ChunkData);
    EXPECT_LE(data.size(), ServerWorld::chunksPerTick);
    for (int i = 0; i < 2000 && data.size() < 40; ++i) {
        world->update();
        for (auto& f : ofType(sent(alice), MessageType::ChunkData)) data.push_back(f);
    }
    ASSERT_EQ(data.size(), 40u);  // every request of the same chunk
    EXPECT_EQ(chunkDataOrigin(data[0]), glm::ivec3(0, 0, 0));
}

// Whatever the server's own view distance, a request within the reach of an
// honest client's largest view is answered; one beyond it, or outside the
// world, gets an error, and the connection goes on.
TEST_F(ServerWorldTest, ChunkRequestsBeyondAnyClientsReachGetAnError) {
    Client alice = join("alice");
    alice.player->position = glm::dvec3(8, 8, 8);
    const int reach = ServerWorld::requestReach, reachZ = ServerWorld::requestReachZ;
    const std::vector<glm::ivec3> honest = {{reach, 0, 0}, {-reach, reach, 0}, {0, -reach, reachZ}, {0, 0, -reachZ}};
    const std::vector<glm::ivec3> beyond = {
        {reach + 1, 0, 0}, {0, -reach - 1, 0}, {0, 0, reachZ + 1}, {0, 0, -reachZ - 1}, {-100000, 0, 0}};
    for (const glm::ivec3& chunk : beyond) {
        frame(alice, MessageType::ChunkRequest, serialize(16 * chunk.x, 16 * chunk.y, 16 * chunk.z));
    }
    // The outermost chunks of the world are never made.
    alice.player->position = glm::dvec3(double(INT32_MAX) - 40.0, 8, 8);
    frame(alice, MessageType::ChunkRequest, serialize(int32_t(INT32_MAX & ~15), int32_t(0), int32_t(0)));
    alice.player->position = glm::dvec3(8, 8, 8);
    for (const glm::ivec3& chunk : honest) {
        frame(alice, MessageType::ChunkRequest, serialize(16 * chunk.x, 16 * chunk.y, 16 * chunk.z));
    }
    std::vector<glm::ivec3> served;
    size_t errors = 0;
    for (int i = 0; i < 3000 && served.size() < honest.size(); ++i) {
        world->update();
        for (auto& f : sent(alice)) {
            if (f.type == uint32_t(MessageType::ChunkData)) served.push_back(chunkDataOrigin(f) / 16);
            if (f.type == uint32_t(MessageType::ProtocolError)) {
                EXPECT_EQ(std::string(f.payload.begin(), f.payload.end()).rfind("chunk request out of reach", 0), 0u);
                ++errors;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(errors, beyond.size() + 1);
    auto inOrder = [](auto a, auto b) { return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z); };
    std::sort(served.begin(), served.end(), inOrder);
    std::vector<glm::ivec3> expected = honest;
    std::sort(expected.begin(), expected.end(), inOrder);
    EXPECT_EQ(served, expected);
}

// Of the requests waiting, those nearest to where the player is now go first.
TEST_F(ServerWorldTest, TheNearestChunkRequestsAreServedFirst) {
    Client alice = join("alice");
    const std::vector<glm::ivec3> chunks = {{6, 0, 0}, {0, 0, 0}, {-3, 2, 0}, {1, 1, 1}, {-6, -6, 0}};
    std::vector<std::shared_ptr<Chunk>> loaded;
    for (const glm::ivec3& chunk : chunks) {
        loaded.push_back(world->getChunk(16 * chunk.x, 16 * chunk.y, 16 * chunk.z, true, false));
    }
    for (int i = 0; i < 3000; ++i) {
        if (std::none_of(loaded.begin(), loaded.end(), [](auto& c) { return c->isLoading(); })) break;
        world->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    alice.player->position = glm::dvec3(16 * 5 + 8, 8, 8);  // in chunk (5, 0, 0)
    for (const glm::ivec3& chunk : chunks) {
        frame(alice, MessageType::ChunkRequest, serialize(16 * chunk.x, 16 * chunk.y, 16 * chunk.z));
    }
    world->update();
    std::vector<glm::ivec3> order;
    for (auto& f : ofType(sent(alice), MessageType::ChunkData)) order.push_back(chunkDataOrigin(f) / 16);
    EXPECT_EQ(order, (std::vector<glm::ivec3>{{6, 0, 0}, {1, 1, 1}, {0, 0, 0}, {-3, 2, 0}, {-6, -6, 0}}));
}

// A server world whose chunks are air, made at once: for tests of what the
// server does with requests, not of the generator.
class AirServerWorld : public ServerWorld {
public:
    using ServerWorld::ServerWorld;
    void beginChunkLoad(std::shared_ptr<Chunk> chunk) override { chunk->markLoadingComplete(*this); }
};

// A client that sees farther than the server (view distances 12 and 32 on a
// server at 8) flies across 30 chunks asking, as its view does, for every
// chunk that enters it: the chunks of its own layer and the column above
// and below it. Every one arrives, and nothing is refused.
TEST_F(ServerWorldTest, AClientThatSeesFartherThanTheServerGetsEveryChunkItAsksFor) {
    settings.viewDistance = 8;
    for (int view : {12, 32}) {
        SCOPED_TRACE(view);
        world->close();
        while (world->isBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        world = std::make_unique<AirServerWorld>((dir.path() / ("world" + std::to_string(view))).string(), users);
        Client client = join("viewer" + std::to_string(view));
        glm::dvec3 position(8.5, 8.5, 1000.5);
        client.player->position = position;
        std::set<std::tuple<int, int, int>> asked;
        auto ask = [&](int x, int y, int z) {
            if (asked.insert({x, y, z}).second) {
                frame(client, MessageType::ChunkRequest, serialize(16 * x, 16 * y, 16 * z));
            }
        };
        // The client reads all along, as a real one does: a server whose
        // writes wait too long drops the connection.
        std::mutex mutex;
        std::set<std::tuple<int, int, int>> arrived;
        std::vector<std::string> errors;
        std::atomic<bool> reading{true};
        std::thread reader([&] {
            while (reading.load()) {
                pollfd entry{client.socket->handle(), POLLIN, 0};
                if (::poll(&entry, 1, 20) <= 0) continue;
                std::optional<Protocol::Frame> f = test::nextFrame(*client.socket);
                std::lock_guard guard(mutex);
                if (!f) {
                    errors.push_back("the connection ended");
                    return;
                }
                if (f->type == uint32_t(MessageType::ProtocolError)) {
                    errors.emplace_back(f->payload.begin(), f->payload.end());
                }
                if (f->type != uint32_t(MessageType::ChunkData)) continue;
                const glm::ivec3 origin = chunkDataOrigin(*f) / 16;
                arrived.insert({origin.x, origin.y, origin.z});
            }
        });
        auto arrivedCount = [&] {
            std::lock_guard guard(mutex);
            return arrived.size();
        };
        // Ticks run back to back here, far faster than the server's 16 ms:
        // each waits until the connection has taken most of what the last
        // one sent, or the sender would give up on a client this slow.
        auto tick = [&] {
            world->update();
            world->releaseSends();
            for (int i = 0; i < 10000 && client.messenger->backlogBytes() > 1024 * 1024; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        const int cy = 0, cz = int(std::floor(position.z / 16));
        while (position.x < 8.5 + 16 * 30) {
            // At most a block a tick, as fast as the server lets a player go.
            position.x += 1.0;
            toEntity(client, client.player->id, stateMessage(position));
            const int cx = int(std::floor(position.x / 16));
            for (int x = cx - view; x < cx + view; ++x) {
                for (int y = cy - view; y < cy + view; ++y) ask(x, y, cz);
            }
            for (int z = cz - std::min(view, 8); z < cz + std::min(view, 8); ++z) ask(cx, cy, z);
            tick();
        }
        for (int i = 0; i < 20000 && arrivedCount() < asked.size(); ++i) {
            tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        reading.store(false);
        reader.join();
        EXPECT_EQ(arrived, asked);
        EXPECT_EQ(errors, std::vector<std::string>());
        world->disconnectAll();
    }
}

// The requests of a whole view, nearest to the chunk of (8, 8, 8) first.
std::vector<Bytes> viewRequests(int view) {
    std::vector<std::pair<int, Bytes>> requests;
    const int viewZ = std::min(view, 8);
    for (int x = -view; x <= view; ++x) {
        for (int y = -view; y <= view; ++y) {
            for (int z = -viewZ; z <= viewZ; ++z) {
                requests.emplace_back(x * x + y * y + z * z,
                                      serialize(int32_t(16 * x), int32_t(16 * y), int32_t(16 * z)));
            }
        }
    }
    std::stable_sort(requests.begin(), requests.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Bytes> payloads;
    for (auto& [distance, payload] : requests) payloads.push_back(std::move(payload));
    return payloads;
}

// A peer that takes nothing while its requests pile up: the chunks made for
// it stay few (loading or waiting to be sent), however many it asked for.
TEST_F(ServerWorldTest, ARequestBacklogPinsABoundedNumberOfChunks) {
    Client alice = join("alice");
    alice.player->position = glm::dvec3(8, 8, 8);
    world->idleChunkLimit = 0;
    for (const Bytes& request : viewRequests(8)) frame(alice, MessageType::ChunkRequest, request);
    // The player's own surroundings at view distance 2, and the requests in flight.
    const size_t bound = 5 * 5 * 5 + ServerWorld::maxChunksInFlight + ServerWorld::chunksPerTick;
    size_t most = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    while (std::chrono::steady_clock::now() < end && alice.messenger->isConnected()) {
        world->holdSends();
        world->update();
        world->releaseSends();
        most = std::max(most, world->chunkTree->chunkCount());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_LE(most, bound);
    EXPECT_LE(alice.messenger->chunksQueued(), ServerWorld::maxChunksInFlight);
}

// A client at the largest view distance reading steadily at 1 MiB/s while
// its box is served stays connected, however many chunks it asked for; one
// that stops reading is cut off. The nearest chunks of the box are in memory
// already and compress badly, so the server could queue them far faster
// than the client reads.
TEST_F(ServerWorldTest, AClientReadingSteadilyStaysConnectedAndOneThatStopsIsCutOff) {
    Client alice = joinOverTcp("alice");
    ASSERT_TRUE(alice.socket);
    constexpr int high = 1024;  // generated as air: quick to make
    alice.player->position = glm::dvec3(8, 8, high + 8);
    const std::vector<Bytes> requests = viewRequests(Settings::maxViewDistance);
    std::vector<std::shared_ptr<Chunk>> ready;
    for (size_t i = 0; i < 4000; ++i) {
        int32_t x = 0, y = 0, z = 0;
        deserialize(requests[i].data(), 12, x, y, z);
        ready.push_back(world->getChunk(x, y, z + high, true, false));
    }
    uint32_t random = 12345;
    for (const auto& chunk : ready) {
        for (int i = 0; i < 1000 && chunk->isLoading(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_FALSE(chunk->isLoading());
        for (int i = 0; i < Chunk::numCells; ++i) {
            random = random * 1664525u + 1013904223u;
            chunk->ids[i] = int32_t(random >> 29);
            chunk->metas[i] = uint8_t(random >> 8);
        }
    }
    for (const Bytes& request : requests) {
        int32_t x = 0, y = 0, z = 0;
        deserialize(request.data(), 12, x, y, z);
        frame(alice, MessageType::ChunkRequest, serialize(x, y, z + high));
    }
    std::atomic<bool> reading{true}, stop{false};
    std::atomic<uint64_t> received{0};
    std::thread reader([&] {
        constexpr double bytesPerSecond = 1024.0 * 1024.0;
        const auto start = std::chrono::steady_clock::now();
        std::vector<char> buffer(16 * 1024);
        while (!stop.load()) {
            const double allowed = bytesPerSecond * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (!reading.load() || double(received.load()) >= allowed) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            pollfd entry{alice.socket->handle(), POLLIN, 0};
            if (::poll(&entry, 1, 50) <= 0) continue;
            const ssize_t count = ::recv(alice.socket->handle(), buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (count == 0) break;  // closed
            if (count > 0) received.fetch_add(uint64_t(count));
        }
    });
    auto tickFor = [&](std::chrono::milliseconds span, bool untilClosed) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end && (!untilClosed || alice.messenger->isConnected())) {
            world->holdSends();
            world->update();
            world->releaseSends();
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
    };
    tickFor(std::chrono::seconds(12), false);
    EXPECT_TRUE(alice.messenger->isConnected());
    // It read about as fast as it would: the server kept it busy.
    EXPECT_GE(received.load(), 6u * 1024 * 1024);

    reading.store(false);
    tickFor(std::chrono::seconds(30), true);
    EXPECT_FALSE(alice.messenger->isConnected());
    stop.store(true);
    reader.join();
}

// Requests for chunks never made share the tick's allowance of new chunks
// with the players' surroundings: a burst of them is served over several
// ticks, and every one in the end.
TEST_F(ServerWorldTest, RequestsForNewChunksShareTheTicksAllowance) {
    Client alice = join("alice");
    alice.player->position = glm::dvec3(8, 8, 8);
    world->chunkTree->chunksPerPass = 10;
    size_t requested = 0;
    for (int x = -3; x <= 3; ++x) {
        for (int y = -3; y <= 3; ++y) {
            for (int z = -3; z <= 3; ++z) {
                frame(alice, MessageType::ChunkRequest, serialize(int32_t(16 * x), int32_t(16 * y), int32_t(16 * z)));
                ++requested;
            }
        }
    }
    size_t received = 0;
    int32_t made = world->getNumLoadedChunks();
    for (int tick = 0; tick < 3000 && received < requested; ++tick) {
        world->update();
        // One tick's worth, unless this tick came late (a busy machine).
        ASSERT_LE(world->getNumLoadedChunks() - made, int32_t(10 * world->chunkTree->ticksPerPass)) << "tick " << tick;
        made = world->getNumLoadedChunks();
        received += ofType(sent(alice), MessageType::ChunkData).size();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(received, requested);
}

// A world thread that ticks slowly (here a tick every 64 ms, four ticks'
// worth) makes and serves the chunks of the ticks it missed: chunk service
// keeps its pace per second, not per tick.
TEST_F(ServerWorldTest, TicksThatComeLateServeTheChunksOfTheTicksTheyMissed) {
    Client alice = join("alice");
    alice.player->position = glm::dvec3(8, 8, 8);
    world->chunkTree->chunksPerPass = 10;
    for (int x = -3; x <= 3; ++x) {
        for (int y = -3; y <= 3; ++y) {
            for (int z = -3; z <= 3; ++z) {
                frame(alice, MessageType::ChunkRequest, serialize(int32_t(16 * x), int32_t(16 * y), int32_t(16 * z)));
            }
        }
    }
    int32_t made = world->getNumLoadedChunks();
    int32_t most = 0;
    for (int tick = 0; tick < 6; ++tick) {
        std::this_thread::sleep_for(std::chrono::milliseconds(64));
        world->update();
        const int32_t now = world->getNumLoadedChunks();
        ASSERT_LE(now - made, int32_t(10 * ServerWorld::maxTicksPerPass)) << "tick " << tick;
        most = std::max(most, now - made);
        made = now;
    }
    EXPECT_GE(world->chunkTree->ticksPerPass, 4u);
    EXPECT_GT(most, 10) << "a late tick made no more than one tick's worth";
}

// A client walks in real time: when the server's ticks come late, its
// steps of the ticks missed are no faster than a player goes.
TEST_F(ServerWorldTest, ALateTickAllowsTheMovesOfTheTicksItMissed) {
    Client alice = join("alice");
    glm::dvec3 at(8, 8, 200);  // in the air: nothing in the way
    alice.player->position = at;
    alice.player->noclip = true;  // no fall between her moves
    world->update();
    // Every saved-up move used: the allowance is down to this tick's.
    for (int step = 0; step < 8; ++step) {
        at.x += 1.5;
        toEntity(alice, alice.player->id, stateMessage(at));
        ASSERT_EQ(alice.player->position, at) << "step " << step;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * ServerWorld::tickLength));
    world->update();  // five ticks late at least
    at.x += 4 * ServerWorld::movePerTick;
    toEntity(alice, alice.player->id, stateMessage(at));
    EXPECT_EQ(alice.player->position, at);
    EXPECT_EQ(alice.player->controlFlags & ControlFlag::ResyncPending, 0u) << "an honest move was corrected";
}

TEST_F(ServerWorldTest, ChatAndTheApproveCommand) {
    Client alice = join("alice", UserPermission::ApproveNewUsers), bob = join("bob");
    sent(alice);
    toEntity(bob, bob.player->id, chatMessage("hello"));
    toEntity(bob, bob.player->id, chatMessage(std::string(1, '\0')));
    toEntity(bob, bob.player->id, serialize(uint32_t(Player::MessageType::Chat)));
    EXPECT_EQ(chat(sent(alice)), std::vector<std::string>{"<bob> hello"});
    sent(bob);

    toEntity(bob, bob.player->id, chatMessage("/approve"));
    toEntity(bob, bob.player->id, chatMessage("/approve carol"));
    EXPECT_EQ(chat(sent(bob)),
              (std::vector<std::string>{"/approve", "approve: Invalid syntax.", "/approve carol",
                                        "You do not have permission to approve users."}));
    settings.allowRegisterRequests = true;
    settings.autoApproveRegisterRequests = false;
    ASSERT_TRUE(users.createUser("carol", "pw", false).first);
    toEntity(alice, alice.player->id, chatMessage("/approve carol"));
    toEntity(alice, alice.player->id, chatMessage("/approve carol"));
    EXPECT_EQ(chat(sent(alice)),
              (std::vector<std::string>{"/approve carol", "User 'carol' approved.", "/approve carol",
                                        "User 'carol' is not pending approval."}));
}

TEST_F(ServerWorldTest, APlayerComesBackWhereItLeft) {
    stoneChunk();
    Client alice = join("alice");
    alice.player->position = glm::dvec3(3, 4, 20.5);
    world->update();
    world->removePlayer("alice", alice.messenger);
    auto again = world->addPlayer("alice", 0);
    ASSERT_TRUE(again);
    EXPECT_NEAR(again->position.x, 3, 0.5);
    EXPECT_NEAR(again->position.y, 4, 0.5);
    EXPECT_FALSE(world->addPlayer("alice", 0));  // already playing
}

// A stack held on the cursor of a window through a save, then the program
// killed (no final save): after the restart the player has it in the
// inventory, once.
TEST_F(ServerWorldTest, AStackHeldInAWindowOutlivesAKillAfterASave) {
    stoneChunk();
    Client alice = join("alice");
    alice.player->position = glm::dvec3(3, 4, 20.5);
    alice.player->setStackInSlot(3, test::blockStack("main:dirt", 5));
    toEntity(alice, alice.player->id, serialize(uint32_t(Player::MessageType::OpenInventory)));
    toEntity(alice, alice.player->id,
             serialize(uint32_t(Player::MessageType::ControllerCall), uint64_t(1),
                       std::string("main:InventoryController:leftClickWithStack"), uint32_t(3), ItemStack()));
    ASSERT_EQ(test::describe(alice.player->cursorStack), "main:dirt 5");
    ASSERT_TRUE(alice.player->getStackInSlot(3).isEmpty());

    // Ticks until a save that starts from now on has ended.
    auto tickUntil = [&](const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            world->update();
            world->releaseSends();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return condition();
    };
    ASSERT_TRUE(tickUntil([&] { return world->saving.load(); }));
    ASSERT_TRUE(tickUntil([&] { return !world->saving.load(); }));
    EXPECT_EQ(test::describe(alice.player->cursorStack), "main:dirt 5") << "the save changed the live player";

    // Killed: nothing after that save is written.
    world->closing = true;
    while (world->isBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    alice = {};
    world = std::make_unique<ServerWorld>((dir.path() / "world").string(), users);
    auto again = world->addPlayer("alice", 0);
    ASSERT_TRUE(again);
    int dirt = 0;
    for (int slot = 0; slot < again->getNumSlots(); ++slot) {
        const ItemStack stack = again->getStackInSlot(slot);
        if (test::describe(stack) != "empty") {
            EXPECT_EQ(test::describe(stack), "main:dirt 5") << "slot " << slot;
            dirt += stack.getCount();
        }
    }
    EXPECT_EQ(dirt, 5);
    EXPECT_TRUE(again->cursorStack.isEmpty());
}

// Dirt used on the face of a block whose new cell lies in a chunk that cannot
// be read (its chunk waits): no block appears and no dirt is used, and the
// client is sent the stack as it is (a client that took one off sees it
// back). Once the chunk can be read, the same use places the block and costs
// one.
TEST_F(ServerWorldTest, AUseTheWorldRefusesCostsNothing) {
    world->loadRetryDelay = std::chrono::milliseconds(50);
    // High above the terrain: every chunk is air. The chunk at x 16..31
    // cannot be read; the one beside it has stone on its border.
    const glm::ivec3 cell(16, 8, 1032);
    const std::filesystem::path grid =
        dir.path() / "world" / (LocalWorld::chunkDirectory(16, 0, 1024) + "/grid.dat");
    std::filesystem::create_directories(grid);
    auto tickUntil = [&](const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            world->update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return condition();
    };
    auto loaded = [&](int x) {
        auto chunk = world->getChunk(x, 0, 1024, true, false);
        return chunk && !chunk->isLoading();
    };
    ASSERT_TRUE(tickUntil([&] { return loaded(0); }));
    ASSERT_TRUE(world->setBlockAt(15, 8, 1032, "main:stone", 0, false));

    // Alice stands in the chunk that waits, looking at the stone's +x face.
    Client alice = join("alice");
    alice.player->noclip = true;
    alice.player->position = glm::dvec3(18.5, 8.5, 1032.5);
    alice.player->setStackInSlot(0, test::blockStack("main:dirt", 256));
    const glm::vec3 eye(alice.player->position);
    const Bytes use = serialize(uint32_t(Player::MessageType::Use), eye.x, eye.y, eye.z, -1.0f, 0.0f, 0.0f);
    // The stack of slot 0 in the last slot update the client was sent.
    auto toldSlot0 = [&]() -> std::string {
        std::string told = "nothing";
        for (const Protocol::Frame& f : ofType(sent(alice), MessageType::EntityMessage)) {
            uint64_t entity = 0;
            uint32_t type = 0, slot = 0;
            ItemStack stack;
            if (f.payload.size() < 16) continue;
            deserialize(f.payload.data(), 16, entity, type, slot);
            if (entity != alice.player->id || type != uint32_t(Player::MessageType::SlotUpdate) || slot != 0) continue;
            if (serial::decodeOne(f.payload.data() + 16, f.payload.size() - 16, stack) != f.payload.size() - 16) {
                continue;
            }
            told = test::describe(stack);
        }
        return told;
    };
    toldSlot0();

    for (int i = 0; i < 6; ++i) toEntity(alice, alice.player->id, use);
    EXPECT_EQ(test::describe(alice.player->getStackInSlot(0)), "main:dirt 256");
    EXPECT_EQ(toldSlot0(), "main:dirt 256");
    ASSERT_FALSE(loaded(16));
    EXPECT_EQ(world->getBlockAt(cell.x, cell.y, cell.z)->name, "main:air");

    std::filesystem::remove(grid);
    ASSERT_TRUE(tickUntil([&] { return loaded(16); }));
    toEntity(alice, alice.player->id, use);
    EXPECT_EQ(world->getBlockAt(cell.x, cell.y, cell.z)->name, "main:dirt");
    EXPECT_EQ(test::describe(alice.player->getStackInSlot(0)), "main:dirt 255");
    EXPECT_EQ(toldSlot0(), "main:dirt 255");
}

// Chunk files that cannot be read (a folder where each grid file is), high
// above the terrain so that every other chunk is air, made at once.
class UnreadableChunks : public ServerWorldTest {
protected:
    // 22 × 10 × 5 chunks: x 0..21, y 0..9, z 64..68 (in chunks).
    static std::vector<glm::ivec3> unreadable() {
        std::vector<glm::ivec3> chunks;
        for (int x = 0; x < 22; ++x) {
            for (int y = 0; y < 10; ++y) {
                for (int z = 64; z < 69; ++z) chunks.emplace_back(x, y, z);
            }
        }
        return chunks;
    }
    std::filesystem::path gridFile(const glm::ivec3& chunk) const {
        return dir.path() / "world" / (LocalWorld::chunkDirectory(16 * chunk.x, 16 * chunk.y, 16 * chunk.z) + "/grid.dat");
    }
    void makeUnreadable() {
        for (const glm::ivec3& chunk : unreadable()) std::filesystem::create_directories(gridFile(chunk));
    }
    // Each file readable again with a content of its own: stone, the
    // first two metas the chunk's number in unreadable(). The compressed
    // file is there before the folder goes, so that no try finds the chunk
    // missing (and generates it).
    void makeReadable() {
        const std::vector<glm::ivec3> chunks = unreadable();
        for (size_t i = 0; i < chunks.size(); ++i) {
            Chunk content(std::weak_ptr<ChunkTree>(), 0, 0, 0);
            for (int cell = 0; cell < Chunk::numCells; ++cell) content.ids[cell] = stone();
            content.metas[0] = uint8_t(i);
            content.metas[1] = uint8_t(i >> 8);
            Bytes grid;
            content.toGridBytes(grid);
            const Bytes gzip = gzipLevel9(grid.data(), grid.size());
            std::filesystem::path file = gridFile(chunks[i]);
            test::writeFile(file.string() + ".gz", std::string(gzip.begin(), gzip.end()));
            std::filesystem::remove(file);
        }
    }
    int stone() { return world->getBlockId("main:stone"); }
    // Whether the chunk holds the content makeReadable gave the i-th file.
    bool holdsItsContent(const Chunk& chunk, size_t i) {
        return chunk.ids[0] == stone() && chunk.ids[Chunk::numCells - 1] == stone() && chunk.metas[0] == uint8_t(i) &&
               chunk.metas[1] == uint8_t(i >> 8);
    }
    // The unreadable chunks that are in memory and waiting.
    size_t waiting() {
        size_t count = 0;
        for (const glm::ivec3& chunk : unreadable()) {
            auto found = world->getChunk(16 * chunk.x, 16 * chunk.y, 16 * chunk.z, false, true);
            if (found && found->isLoading()) ++count;
        }
        return count;
    }
    // Players standing amid the unreadable chunks (view distance 3: each
    // keeps 6 × 6 × 6 chunks around its own), ticking until more of them wait
    // than the world may have loading at once.
    std::vector<Client> standAmidThem() {
        settings.viewDistance = 3;
        std::vector<Client> standing;
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 2; ++j) {
                standing.push_back(join(formatString("stander$+$+", i, j)));
                standing.back().player->position = glm::dvec3(16 * (3 + 6 * i) + 8, 16 * (3 + 6 * j) + 8, 16 * 67 + 8);
            }
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (waiting() < LocalWorld::maxChunkLoadsInFlight && std::chrono::steady_clock::now() < deadline) {
            tick();
        }
        EXPECT_GE(waiting(), LocalWorld::maxChunkLoadsInFlight);
        return standing;
    }
    void tick() {
        world->holdSends();
        world->update();
        world->releaseSends();
        EXPECT_LE(world->chunkTree->loadsInFlight(), LocalWorld::maxChunkLoadsInFlight);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The chunks of a box that are loaded.
    size_t loadedIn(const glm::ivec3& low, const glm::ivec3& high) {
        size_t count = 0;
        for (int x = low.x; x < high.x; ++x) {
            for (int y = low.y; y < high.y; ++y) {
                for (int z = low.z; z < high.z; ++z) {
                    auto chunk = world->getChunk(16 * x, 16 * y, 16 * z, false, true);
                    if (chunk && !chunk->isLoading()) ++count;
                }
            }
        }
        return count;
    }

    void SetUp() override {
        ServerWorldTest::SetUp();
        world->loadRetryDelay = std::chrono::milliseconds(50);
        makeUnreadable();
    }
};

// However many chunks wait for files that cannot be read, a player elsewhere
// gets the chunks around it, and once the files can be read every waiting
// chunk loads with its content.
TEST_F(UnreadableChunks, HoldUpNoPlayerElsewhereAndLoadOnceReadable) {
    std::vector<Client> standing = standAmidThem();
    Client bob = join("bob");
    bob.player->noclip = true;
    bob.player->position = glm::dvec3(16 * 1000 + 8, 8, 16 * 67 + 8);
    const glm::ivec3 low(997, -3, 64), high(1003, 3, 70);
    const size_t box = 6 * 6 * 6;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (loadedIn(low, high) < box && std::chrono::steady_clock::now() < deadline) tick();
    EXPECT_EQ(loadedIn(low, high), box);

    makeReadable();
    const std::vector<glm::ivec3> chunks = unreadable();
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waiting() > 0 && std::chrono::steady_clock::now() < deadline) tick();
    for (size_t i = 0; i < chunks.size(); ++i) {
        auto chunk = world->getChunk(16 * chunks[i].x, 16 * chunks[i].y, 16 * chunks[i].z, false, true);
        ASSERT_TRUE(chunk && !chunk->isLoading()) << "chunk " << i;
        ASSERT_TRUE(holdsItsContent(*chunk, i)) << "chunk " << i;
    }
}

// The chunks waiting for their files are empty shells, freed like idle
// chunks once nobody wants them.
TEST_F(UnreadableChunks, AreFreedOnceNobodyWantsThem) {
    std::vector<Client> standing = standAmidThem();
    world->idleChunkLimit = 0;
    for (const Client& client : standing) world->removePlayer(client.player->name, client.messenger);
    // Tries under way end first.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (world->chunkTree->chunkCount() > 0 && std::chrono::steady_clock::now() < deadline) tick();
    EXPECT_EQ(waiting(), 0u);
    EXPECT_EQ(world->chunkTree->chunkCount(), 0u);
}

// A connection whose requests wait for files that cannot be read is still
// served: a chunk it asks for later arrives, and the ones that waited arrive
// with their content once their files can be read.
TEST_F(UnreadableChunks, HoldUpNoConnectionThatAskedForThem) {
    Client alice = join("alice");
    alice.player->noclip = true;
    alice.player->position = glm::dvec3(16 * -4 + 8, 16 * 5 + 8, 16 * 66 + 8);
    // The 300 nearest to her chunk (-4, 5, 66).
    std::vector<glm::ivec3> chunks = unreadable();
    std::vector<size_t> asked(chunks.size());
    for (size_t i = 0; i < asked.size(); ++i) asked[i] = i;
    auto distance = [&](size_t i) {
        const glm::ivec3 d = chunks[i] - glm::ivec3(-4, 5, 66);
        return d.x * d.x + d.y * d.y + d.z * d.z;
    };
    std::stable_sort(asked.begin(), asked.end(), [&](size_t a, size_t b) { return distance(a) < distance(b); });
    asked.resize(300);
    for (size_t i : asked) {
        frame(alice, MessageType::ChunkRequest, serialize(16 * chunks[i].x, 16 * chunks[i].y, 16 * chunks[i].z));
    }
    std::set<std::tuple<int, int, int>> arrived;
    std::vector<std::string> errors;
    auto receive = [&] {
        for (const auto& f : sent(alice)) {
            if (f.type == uint32_t(MessageType::ProtocolError)) errors.emplace_back(f.payload.begin(), f.payload.end());
            if (f.type != uint32_t(MessageType::ChunkData)) continue;
            const glm::ivec3 origin = chunkDataOrigin(f) / 16;
            arrived.insert({origin.x, origin.y, origin.z});
        }
    };
    // Every one of them tried and waiting.
    for (int i = 0; i < 100; ++i) {
        tick();
        receive();
    }
    EXPECT_TRUE(arrived.empty());

    // Farther than every chunk that waits: served after them.
    const glm::ivec3 fresh(30, 5, 66);
    frame(alice, MessageType::ChunkRequest, serialize(16 * fresh.x, 16 * fresh.y, 16 * fresh.z));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (arrived.count({fresh.x, fresh.y, fresh.z}) == 0 && std::chrono::steady_clock::now() < deadline) {
        tick();
        receive();
    }
    EXPECT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived.count({fresh.x, fresh.y, fresh.z}), 1u);

    makeReadable();
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (arrived.size() < asked.size() + 1 && std::chrono::steady_clock::now() < deadline) {
        tick();
        receive();
    }
    EXPECT_EQ(arrived.size(), asked.size() + 1);
    for (size_t i : asked) {
        ASSERT_EQ(arrived.count({chunks[i].x, chunks[i].y, chunks[i].z}), 1u) << "chunk " << i;
        auto chunk = world->getChunk(16 * chunks[i].x, 16 * chunks[i].y, 16 * chunks[i].z, false, true);
        ASSERT_TRUE(chunk && holdsItsContent(*chunk, i)) << "chunk " << i;
    }
    EXPECT_EQ(errors, std::vector<std::string>());
}

}  // namespace
