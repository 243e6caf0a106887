// Every message a server sends, as the client's mirror world applies it:
// the time of day, chunk data (for the chunks it asked for around its
// player, and others), protocol errors, entity messages, block updates,
// entity creation and deletion, chat, and types no server sends. As in the
// game, nothing more is applied once one has ended it; the client keeps its
// own player whatever the server says, and ticks on.
#include "Core/Settings.h"
#include "Fuzz/FuzzTarget.h"
#include "Net/Protocol.h"
#include "Net/RemoteWorld.h"
#include "Net/Socket.h"
#include "World/Player.h"

#include <sys/socket.h>

namespace {

using Protocol::MessageType;

constexpr uint64_t ourId = 5;

void run(const uint8_t* data, size_t size) {
    fuzz::setUp();
    settings.viewDistance = 1;
    int fds[2] = {-1, -1};
    fuzz::check(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) == 0, "no socket pair");
    auto server = std::make_shared<Socket>(fds[1]);
    {
        RemoteWorld::ConnectionData connection;
        connection.socket = std::make_shared<Socket>(fds[0]);
        connection.playerId = ourId;
        connection.userName = "alice";
        connection.blockNames = {"main:air", "main:stone", "main:dirt", "main:copperWire", "main:retired"};
        RemoteWorld world(std::move(connection));
        world.update();  // asks for the chunks around the player
        // The input is a list of messages: a type byte, a two-byte length
        // and the payload.
        fuzz::Reader input(data, size);
        for (int messages = 0; messages < 64 && !input.done() && world.getFatalError().empty(); ++messages) {
            const uint32_t type = input.byte() % 12;
            const size_t length = input.byte() | size_t(input.byte()) << 8;
            const Bytes payload = input.take(length);
            world.onMessage(type, payload.data(), uint32_t(payload.size()));
            fuzz::check(world.getOurPlayer() && world.entities.count(ourId) == 1 &&
                            world.entities.at(ourId) == world.getOurPlayer(),
                        "the client lost its own player");
            if (messages % 8 == 7) world.update();
        }
        world.update();
    }
    server->shutdown();
}

Bytes message(MessageType type, const Bytes& payload) {
    Bytes out{uint8_t(type), uint8_t(payload.size()), uint8_t(payload.size() >> 8)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes concat(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// An entity's creation: its id and kind, then its state bytes (a player at
// rest at the origin).
Bytes withState(Bytes head) {
    head.resize(head.size() + 64, 0);
    return head;
}

std::vector<Bytes> seeds() {
    fuzz::setUp();
    Protocol::ChunkDataPayload chunk{};
    chunk.x = 0;
    chunk.y = 0;
    chunk.z = -16;
    for (int i = 0; i < 4096; i += 3) chunk.ids[i] = 1;
    const Bytes chunkData = Protocol::compressChunkData(chunk);
    Bytes updates;
    Protocol::encodeBlockUpdates(updates, std::vector<Protocol::BlockUpdate>{{1, 2, -3, 2, 0}, {15, 15, -1, 3, 63}}.data(), 2);
    Bytes chat{255, 128, 0};
    for (char c : std::string("hello")) chat.push_back(uint8_t(c));
    return {
        concat({message(MessageType::TimeOfDay, serialize(uint32_t(43200))), message(MessageType::ChunkData, chunkData),
                message(MessageType::BlockUpdates, updates), message(MessageType::Chat, chat)}),
        concat({message(MessageType::CreateEntity, withState(serialize(uint64_t(9), std::string("main:player")))),
                message(MessageType::EntityMessage, serialize(uint64_t(9), uint32_t(0))),
                message(MessageType::DeleteEntity, serialize(uint64_t(9))),
                message(MessageType::DeleteEntity, serialize(uint64_t(ourId)))}),
        concat({message(MessageType::ProtocolError, {'n', 'o'}), message(MessageType::TimeOfDay, {})}),
    };
}

}  // namespace

KB_FUZZ_TARGET(run, seeds)
