// Every frame a logged-in client may send, as the server's world takes it:
// keep-alives, chunk requests (near, far, malformed), entity messages to its
// own player and to another player's, and types no client sends, with world
// ticks between them. Nothing crashes, and the other player is never reached
// nor removed by them.
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include "Core/Settings.h"
#include "Fuzz/FuzzTarget.h"
#include "Fuzz/FuzzWorlds.h"
#include "Net/Messenger.h"
#include "Net/ServerWorld.h"
#include "Net/Socket.h"
#include "Net/UserDB.h"
#include "World/Player.h"

namespace {

using Protocol::MessageType;

// Chunks load at once (stone below z 0, air above); going away, it
// disconnects everybody and waits for its last save.
class FuzzServerWorld : public ServerWorld {
public:
    using ServerWorld::ServerWorld;
    ~FuzzServerWorld() override {
        disconnectAll();
        close();
        while (isBusy()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    void beginChunkLoad(std::shared_ptr<Chunk> chunk) override {
        fuzz::fillGround(*this, *chunk);
        chunk->markLoadingComplete(*this);
    }
};

std::shared_ptr<Messenger> connect(ServerWorld& world, const std::string& name, std::shared_ptr<Socket>& peer) {
    int fds[2] = {-1, -1};
    fuzz::check(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) == 0, "no socket pair");
    auto messenger = std::make_shared<Messenger>(std::make_shared<Socket>(fds[0]));
    peer = std::make_shared<Socket>(fds[1]);
    world.attachMessenger(name, messenger);
    return messenger;
}

void run(const uint8_t* data, size_t size) {
    fuzz::setUp();
    settings.viewDistance = 1;
    const std::string directory = fuzz::freshDirectory();
    {
        UserDB users(directory + "/users");
        FuzzServerWorld world(directory + "/world", users);
        std::shared_ptr<Player> mallory = world.addPlayer("mallory", 0), bob = world.addPlayer("bob", 0);
        fuzz::check(mallory && bob, "no players");
        std::shared_ptr<Socket> malloryPeer, bobPeer;
        const std::shared_ptr<Messenger> messenger = connect(world, "mallory", malloryPeer);
        connect(world, "bob", bobPeer);
        world.update();
        const std::vector<ItemStack> bobsInventory(bob->inventory.begin(), bob->inventory.end());
        // The input is a list of frames: a type byte, a two-byte length and
        // the payload; an entity message's id names mallory, bob or the
        // payload's own choice.
        fuzz::Reader input(data, size);
        for (int frames = 0; frames < 64 && !input.done(); ++frames) {
            const uint32_t type = input.byte() % 8;
            const uint8_t target = input.byte();
            const size_t length = input.byte() | size_t(input.byte()) << 8;
            Bytes payload = input.take(length);
            if (type == uint32_t(MessageType::EntityMessage) && payload.size() >= 8 && target % 3 != 2) {
                const Bytes id = serialize(target % 3 == 0 ? mallory->id : bob->id);
                std::copy(id.begin(), id.end(), payload.begin());
            }
            world.onFrame("mallory", messenger, type, payload);
            if (frames % 8 == 7) world.update();
        }
        world.update();
        fuzz::check(world.entities.count(bob->id) == 1, "another client's frames removed a player");
        fuzz::check(std::equal(bobsInventory.begin(), bobsInventory.end(), bob->inventory.begin()),
                    "another client's frames reached a player");
    }
    fuzz::removeDirectory(directory);
}

Bytes frame(MessageType type, uint8_t target, const Bytes& payload) {
    Bytes out{uint8_t(type), target, uint8_t(payload.size()), uint8_t(payload.size() >> 8)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::vector<Bytes> seeds() {
    Bytes entity = serialize(uint64_t(0), uint32_t(Player::MessageType::SelectSlot), uint32_t(3));
    Bytes chat = serialize(uint64_t(0), uint32_t(Player::MessageType::Chat), std::string("/give bob main:coal"));
    std::vector<Bytes> out;
    for (const std::vector<Bytes>& frames : std::vector<std::vector<Bytes>>{
             {frame(MessageType::TimeOfDay, 0, {}), frame(MessageType::ChunkRequest, 0, serialize(0, 0, -16)),
              frame(MessageType::ChunkRequest, 0, serialize(1 << 30, 0, 0)), frame(MessageType::ChunkRequest, 0, {1, 2})},
             {frame(MessageType::EntityMessage, 0, entity), frame(MessageType::EntityMessage, 1, entity),
              frame(MessageType::EntityMessage, 0, chat), frame(MessageType::Logout, 0, {})},
         }) {
        Bytes bytes;
        for (const Bytes& f : frames) bytes.insert(bytes.end(), f.begin(), f.end());
        out.push_back(bytes);
    }
    return out;
}

}  // namespace

KB_FUZZ_TARGET(run, seeds)
