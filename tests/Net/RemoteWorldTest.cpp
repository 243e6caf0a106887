// The client's mirror of a server world, fed by hand on a socket pair: what
// each server message does, and which end the game.
#include <zlib.h>

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "Core/Settings.h"
#include "GameWorld.h"
#include "Net/RemoteWorld.h"
#include "NetFixtures.h"
#include "World/Chunk.h"
#include "World/ChunkTree.h"
#include "World/Player.h"

namespace {

using Protocol::MessageType;

class RemoteWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::registerGame();
        settings.viewDistance = 1;
        connect();
    }
    // A new world on a new connection (the old one is let go first).
    void connect() {
        world.reset();
        auto [ours, theirs] = test::socketPair();
        server = theirs;
        RemoteWorld::ConnectionData data;
        data.socket = ours;
        data.playerId = 5;
        data.userName = "alice";
        data.blockNames = {"main:air", "main:stone", "main:dirt"};
        data.timeOfDay = 1000;
        world = std::make_unique<RemoteWorld>(std::move(data));
    }
    void send(MessageType type, const Bytes& payload) {
        world->onMessage(uint32_t(type), payload.data(), uint32_t(payload.size()));
    }
    // A chunk the client asked for, given its data.
    std::shared_ptr<Chunk> loadedChunk(int x, int y, int z, int32_t id) {
        auto chunk = world->getChunk(x, y, z, true, false);
        Protocol::ChunkDataPayload payload;
        payload.x = x, payload.y = y, payload.z = z;
        std::fill(std::begin(payload.ids), std::end(payload.ids), id);
        send(MessageType::ChunkData, Protocol::compressChunkData(payload));
        return chunk;
    }
    static Bytes stateMessage(glm::dvec3 position, glm::vec3 velocity, uint32_t flags) {
        return serialize(uint32_t(3), uint32_t(0), position.x, position.y, position.z, velocity.x, velocity.y,
                         velocity.z, 0.5f, 0.25f, uint32_t(0), flags, uint32_t(0));
    }

    std::shared_ptr<Socket> server;
    std::unique_ptr<RemoteWorld> world;
};

TEST_F(RemoteWorldTest, TimeOfDayIsAdoptedOnlyWhenFarOff) {
    struct Case {
        int32_t client;
        uint32_t server;
        int32_t after;
    };
    for (const Case& c : {Case{1000, 1010, 1000}, Case{1000, 1016, 1016}, Case{86399, 0, 0}, Case{5, 4, 5}}) {
        world->setTimeOfDay(c.client);
        send(MessageType::TimeOfDay, serialize(c.server));
        EXPECT_EQ(world->getTimeOfDay(), c.after) << c.client << " " << c.server;
    }
    EXPECT_TRUE(world->getFatalError().empty());
}

TEST_F(RemoteWorldTest, ChunkDataAndBlockUpdatesFillTheMirror) {
    auto chunk = loadedChunk(0, 16, 0, 1);
    ASSERT_FALSE(chunk->isLoading());
    EXPECT_EQ(world->getBlockIdAt(3, 20, 5), 1);
    // The server's requests for chunks are what the tree asked for.
    auto request = test::frameOfType(*server, MessageType::ChunkRequest);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->payload, serialize(int32_t(0), int32_t(16), int32_t(0)));

    auto west = loadedChunk(-16, 16, 0, 1), north = loadedChunk(0, 32, 0, 1);
    west->meshDirty = north->meshDirty = chunk->meshDirty = false;
    Bytes updates;
    const Protocol::BlockUpdate records[] = {{0, 31, 7, 2, 4}, {1000, 1000, 1000, 2, 0}, {5, 20, 5, 0, 0}};
    Protocol::encodeBlockUpdates(updates, records, 3);
    send(MessageType::BlockUpdates, updates);
    // Local (0, 15, 7): face planes 0 and 3, and the chunks at x - 16 and y + 16.
    EXPECT_EQ(int(chunk->at(0, 15, 7)), 2);
    EXPECT_EQ(int(chunk->meta(0, 15, 7)), 4);
    EXPECT_EQ(chunk->onSurface(0, 15, 7).load(), 2);
    EXPECT_EQ(chunk->onSurface(3, 0, 7).load(), 2);
    EXPECT_TRUE(chunk->meshDirty.load());
    EXPECT_TRUE(west->meshDirty.load());
    EXPECT_TRUE(north->meshDirty.load());
    // A record for a chunk the client lacks is skipped; the next one applies.
    EXPECT_EQ(world->getBlockIdAt(5, 20, 5), 0);

    // Data for a chunk no longer waiting changes nothing.
    Protocol::ChunkDataPayload other;
    other.y = 16;
    send(MessageType::ChunkData, Protocol::compressChunkData(other));
    EXPECT_EQ(world->getBlockIdAt(5, 20, 5), 0);
    EXPECT_EQ(world->getBlockIdAt(3, 20, 6), 1);
    EXPECT_TRUE(world->getFatalError().empty());
}

TEST_F(RemoteWorldTest, IdleChunksBeyondTheLimitAreFreedAndAskedForAgain) {
    world->idleChunkLimit = 0;
    const int x = 1600;  // far from our player: nobody holds it
    std::weak_ptr<Chunk> chunk = loadedChunk(x, 16, 0, 1);
    auto request = [&] {
        for (const Protocol::Frame& frame : test::framesWaiting(*server)) {
            if (frame.type == uint32_t(MessageType::ChunkRequest) &&
                frame.payload == serialize(int32_t(x), int32_t(16), int32_t(0))) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(request());
    world->update();
    world->update();
    EXPECT_EQ(world->getChunk(x, 16, 0, false, true), nullptr) << "an idle chunk beyond the limit was kept";
    EXPECT_EQ(world->chunkTree->idleCount(), 0u);

    // Wanted again, it is asked for again and filled by the answer.
    loadedChunk(x, 16, 0, 2);
    EXPECT_TRUE(request());
    EXPECT_EQ(world->getBlockIdAt(x + 3, 20, 5), 2);
    EXPECT_TRUE(world->getFatalError().empty());
}

TEST_F(RemoteWorldTest, MalformedMessagesEndTheGame) {
    Bytes shortChunk(Protocol::ChunkDataPayload::byteSize - 1, 0);
    uLongf size = compressBound(uLong(shortChunk.size()));
    Bytes packed(size);
    compress2(packed.data(), &size, shortChunk.data(), uLong(shortChunk.size()), 6);
    packed.resize(size);
    struct Case {
        MessageType type;
        Bytes payload;
        std::string error;
    };
    const Case cases[] = {
        {MessageType::DeleteEntity, Bytes(9, 0), "Received unsupported message type: 8"},
        {MessageType::Chat, Bytes{1, 2, 3}, "Received unsupported message type: 9"},
        {MessageType::CreateEntity, Bytes{}, "Received unsupported message type: 7"},
        {MessageType::CreateEntity, serialize(uint64_t(9), std::string("main:player")),
         "Failed to deserialize CreateEntity message!"},
        {MessageType::CreateEntity, Bytes{9, 0, 0, 0, 0, 0, 0, 0, 'x'}, "Failed to deserialize CreateEntity message!"},
        {MessageType::CreateEntity, serialize(uint64_t(9), std::string("main:nothing"), uint8_t(1)),
         "Failed to create entity of type 'main:nothing'"},
        {MessageType::ChunkRequest, Bytes(12, 0), "Received unsupported message type: 1"},
        {MessageType(77), Bytes{}, "Received unsupported message type: 77"},
        {MessageType::ProtocolError, Bytes{'b', 'a', 'd'}, "Protocol error: bad"},
        {MessageType::ChunkData, packed,
         "Failed to uncompress chunk data (error=0, chunkDataLen=20491, sizeof=20492, payloadSize=" +
             std::to_string(size) + ")"},
    };
    for (const Case& c : cases) {
        SetUp();
        send(c.type, c.payload);
        EXPECT_EQ(world->getFatalError(), c.error);
    }
    // Not fatal: a short entity message, or one for an unknown entity.
    SetUp();
    send(MessageType::EntityMessage, Bytes(7, 0));
    send(MessageType::EntityMessage, serialize(uint64_t(12345), uint32_t(1), uint32_t(2)));
    EXPECT_TRUE(world->getFatalError().empty());
}

TEST_F(RemoteWorldTest, StateMessagesMoveOurPlayerOnlyWhenTheServerCorrectsIt) {
    auto player = world->getOurPlayer();
    const glm::dvec3 start = player->position;
    Bytes echo = stateMessage(start + glm::dvec3(3, 0, 0), glm::vec3(0), 0);
    send(MessageType::EntityMessage, [&] { Bytes b = serialize(uint64_t(5)); b.insert(b.end(), echo.begin(), echo.end()); return b; }());
    EXPECT_EQ(player->position, start);
    Bytes correction = stateMessage(glm::dvec3(1, 2, 3), glm::vec3(0.5f, 0, 0), ControlFlag::ResyncPending);
    Bytes payload = serialize(uint64_t(5));
    payload.insert(payload.end(), correction.begin(), correction.end());
    test::framesWaiting(*server);
    send(MessageType::EntityMessage, payload);
    EXPECT_EQ(player->position, glm::dvec3(1, 2, 3));
    EXPECT_EQ(player->controlFlags & ControlFlag::ResyncPending, 0u);
    auto ack = test::frameOfType(*server, MessageType::EntityMessage);
    ASSERT_TRUE(ack);
    auto acked = Player::decodeStateMessage(ack->payload.data() + 8, ack->payload.size() - 8);
    ASSERT_TRUE(acked);
    EXPECT_EQ(acked->position, glm::dvec3(1, 2, 3));
    EXPECT_TRUE(acked->controlFlags & ControlFlag::ResyncPending);
}

TEST_F(RemoteWorldTest, MirrorsJumpOnlyWhenFarFromWhereTheyAre) {
    Bytes bobState;
    Player bob(*world, "main:player", 9, "bob");
    bob.position = glm::dvec3(0, 0, 50);
    bob.serializeState(bobState);
    Bytes create = serialize(uint64_t(9), std::string("main:player"));
    create.insert(create.end(), bobState.begin(), bobState.end());
    send(MessageType::CreateEntity, create);
    ASSERT_EQ(world->entities.count(9), 1u);
    auto mirror = std::dynamic_pointer_cast<Player>(world->entities[9]);
    mirror->velocity = glm::vec3(1, 0, 0);
    auto report = [&](glm::dvec3 position) {
        Bytes payload = serialize(uint64_t(9));
        Bytes state = stateMessage(position, glm::vec3(1, 0, 0), ControlFlag::Forward);
        payload.insert(payload.end(), state.begin(), state.end());
        send(MessageType::EntityMessage, payload);
    };
    report(glm::dvec3(2, 0, 50));
    EXPECT_EQ(mirror->position, glm::dvec3(0, 0, 50));
    EXPECT_EQ(mirror->controlFlags, ControlFlag::Forward);
    EXPECT_FLOAT_EQ(mirror->yaw, 0.5f);
    report(glm::dvec3(6, 0, 50));
    EXPECT_EQ(mirror->position, glm::dvec3(6, 0, 50));
    send(MessageType::DeleteEntity, serialize(uint64_t(9)));
    EXPECT_EQ(world->entities.count(9), 0u);
}

TEST_F(RemoteWorldTest, AServerThatGoesQuietEndsTheGame) {
    server->shutdown();
    for (int i = 0; i < 500 && world->getFatalError().empty(); ++i) {
        world->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(world->getFatalError(), "Server disconnected or timed out.");
}

// Leaving sends the log-out and holds the world until the server has ended
// the connection, so the log-out is on the wire before the world goes; a
// world whose connection had already ended is not held.
TEST_F(RemoteWorldTest, LeavingHoldsTheWorldUntilTheServerEndsTheConnection) {
    world->closing = true;
    world->close();
    EXPECT_TRUE(test::frameOfType(*server, MessageType::Logout));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(world->isBusy());
    server->shutdown();
    for (int i = 0; i < 1000 && world->isBusy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(world->isBusy());

    world->close();  // again, after the end
    EXPECT_FALSE(world->isBusy());
}

// Whether the peer ends the connection within `limit`; what arrives
// meanwhile is read and dropped.
bool connectionEndsWithin(const Socket& socket, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    while (std::chrono::steady_clock::now() < end) {
        const ssize_t count = ::recv(socket.handle(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return true;
        if (count < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A server that does not end the connection after the log-out holds the
// world no longer than the log-out's wait, whatever it sends meanwhile, and
// the connection is closed from our side (a leaving player is never kept by
// a stopped server, a dead link or one that trickles bytes).
TEST_F(RemoteWorldTest, LeavingCutsOffAServerThatDoesNotEndTheConnection) {
    enum class Server { Silent, SendsWholeFrames, TricklesAFrame };
    using namespace std::chrono_literals;
    for (const Server kind : {Server::Silent, Server::SendsWholeFrames, Server::TricklesAFrame}) {
        SCOPED_TRACE(int(kind));
        connect();
        world->closing = true;
        const auto closedAt = std::chrono::steady_clock::now();
        world->close();
        // A chunk's frame announced, its bytes sent one at a time.
        Bytes trickled(8);
        Protocol::encodeFrameHeader(trickled.data(), {uint32_t(MessageType::ChunkData), 1000});
        trickled.resize(8 + 1000, 7);
        size_t sent = 0;
        Bytes timeOfDay;
        const Bytes time = serialize(uint32_t(1000));
        Protocol::appendFrame(timeOfDay, uint32_t(MessageType::TimeOfDay), time.data(), time.size());
        // Bounded far beyond the wait: a world held for ever fails here.
        while (world->isBusy() && std::chrono::steady_clock::now() - closedAt < 10s) {
            if (kind == Server::SendsWholeFrames) {
                writeSocket(server->handle(), reinterpret_cast<const char*>(timeOfDay.data()), uint32_t(timeOfDay.size()));
            } else if (kind == Server::TricklesAFrame && sent < trickled.size()) {
                writeSocket(server->handle(), reinterpret_cast<const char*>(&trickled[sent++]), 1);
            }
            std::this_thread::sleep_for(100ms);
        }
        const auto held = std::chrono::steady_clock::now() - closedAt;
        EXPECT_FALSE(world->isBusy());
        EXPECT_GE(held, RemoteWorld::logoutWait / 2) << "a server gets its time to end the connection";
        EXPECT_LT(held, RemoteWorld::logoutWait + 1s);
        EXPECT_TRUE(connectionEndsWithin(*server, 1s));
    }
}

}  // namespace
