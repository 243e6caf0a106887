#pragma once
// A window session over real worlds: the game's content (registered for the
// test), a local world in a
// temporary directory (all air, its chunks loaded at once) and a player
// standing in it, with player messages travelling one of two ways:
//   SinglePlayer  every message comes straight back to the same player,
//                 inside the send, as in the single-player world;
//   Split         the local world's player is the server's copy; a client's
//                 mirror player lives in a remote (non-local) world, and the
//                 messages between the two wait in queues until pump().
// Every controller call the authoritative side sends is recorded by name.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Controller/Controller.h"
#include "Item/ItemStack.h"
#include "GameWorld.h"
#include "TestWorlds.h"
#include "World/Player.h"

namespace test {

struct QueuedMessage {
    uint64_t entity;
    Bytes bytes;
};

// The server side: a test local world whose messages go to `outbox`, or
// back to the addressed entity when `loopback` is set.
class HostWorld : public TestLocalWorld {
public:
    using TestLocalWorld::TestLocalWorld;
    void sendMessageToEntity(uint64_t id, const uint8_t* data, uint64_t length) override;
    void sendCreateEntityMessageToClients(std::shared_ptr<Entity> entity) override { created.push_back(entity); }

    bool loopback = true;
    std::deque<QueuedMessage> outbox;
    std::vector<std::string> callsSent;  // command names of controller calls, in order
    std::vector<std::shared_ptr<Entity>> created;
};

enum class Mode { SinglePlayer, Split };

class WindowSession {
public:
    explicit WindowSession(Mode mode);
    ~WindowSession();

    // The local world's player and the one whose window is shown (the same
    // player in a single-player session).
    Player& host() { return *hostPlayer; }
    Player& client() { return clientPlayer ? *clientPlayer : *hostPlayer; }
    HostWorld& world() { return holder->world; }

    // Delivers queued messages both ways until none are left.
    void pump();
    // Drops what the client sent and has not been delivered yet.
    void dropClientMessages();
    // One tick: the world (machines), then each player's update, then pump.
    void tick(int count = 1);

    void put(int x, int y, int z, const std::string& name, uint8_t meta = 0) { world().put(x, y, z, name, meta); }
    // Uses the block at the cell as the host's player would (opens its window).
    void interact(int x, int y, int z);
    // The open controller of the player whose window is shown, as a T.
    template <typename T>
    T* window() {
        return dynamic_cast<T*>(client().controller.get());
    }
    template <typename T>
    T* hostWindow() {
        return dynamic_cast<T*>(host().controller.get());
    }
    // A call from the client's player to the host's, bypassing any
    // controller (what a hostile client can send).
    void sendCall(uint64_t callId, const std::string& command, const Bytes& arguments);
    // Names of the calls the host sent since the last clear.
    std::vector<std::string>& callsSent() { return world().callsSent; }
    int callsNamed(const std::string& name) const;

    const Mode mode;

private:
    struct Holder {
        Holder() : world((initAsync(), dir.path().string())) {}
        TempDir dir;
        HostWorld world;
    };
    std::unique_ptr<Holder> holder;
    std::shared_ptr<Player> hostPlayer;
    std::unique_ptr<ClientTestWorld> mirror;
    std::shared_ptr<Player> clientPlayer;
};

// `count` items of a kind, or block items of a block, by name.
ItemStack stackOf(const std::string& name, int count = 1);
// Counts of every kind in the player's inventory and held stack together.
int countOf(Player& player, const std::string& name);

}  // namespace test
