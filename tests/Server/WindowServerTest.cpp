// Windows through the real server: a crate and a grinding bowl placed and
// opened by one client, another client watching, and a table of what a
// hostile client may send to them. Nothing is gained or lost, only the
// owner hears of the window, and the server keeps running.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <span>
#include <thread>

#include <glm/geometric.hpp>

#include "Block/BlockRegistry.h"
#include "Core/Format.h"
#include "Item/BlockItem.h"
#include "Item/Item.h"
#include "Item/ItemRegistry.h"
#include "Net/ServerLoop.h"
#include "NetTestSupport.h"
#include "ServerProcess.h"
#include "TestSupport.h"
#include "GameWorld.h"

namespace {

using Type = Player::MessageType;

std::string kindOf(const ItemStack& stack) {
    if (stack.isEmpty()) return "";
    if (auto* blockItem = dynamic_cast<const BlockItem*>(stack.getItem())) {
        if (const Block* block = blockItem->getBlockInStack(stack)) return block->name;
    }
    return stack.getItem()->name;
}

int countIn(std::span<const ItemStack> stacks, const std::string& kind) {
    int total = 0;
    for (const ItemStack& stack : stacks) total += kindOf(stack) == kind ? stack.getCount() : 0;
    return total;
}

Bytes call(uint64_t id, const std::string& command, const Bytes& arguments) {
    Bytes message = serialize(uint32_t(Type::ControllerCall), id, command);
    message.insert(message.end(), arguments.begin(), arguments.end());
    return message;
}

// What one client knows of its own player: the inventory, the open window
// and the window's machine slots, read from the server's messages.
class WindowClient {
public:
    explicit WindowClient(std::unique_ptr<HeadlessClient> client) : client(std::move(client)) {
        const Bytes& state = this->client->loginState();
        uint64_t at = Player::stateHeaderSize + 4;
        for (ItemStack& stack : slots) at += serial::decodeOne(state.data() + at, state.size() - at, stack);
    }

    HeadlessClient& raw() { return *client; }
    uint64_t playerId() const { return client->playerId(); }
    void sendChat(const std::string& text) { client->sendChat(text); }
    void sendEntityMessage(uint64_t entity, const Bytes& message) { client->sendEntityMessage(entity, message); }
    // Reads what arrived, then lets the client forget it.
    void clear() {
        apply(client->take());
        seen = 0;
        syncs = 0;
    }

    // Reads what arrived since the last call.
    void read() { apply(client->snapshot()); }
    // Waits (bounded) until the server has had time to answer everything sent.
    // The server answers a bare "/time" with one line after everything
    // sent before it; pushes of the window follow in the next ticks.
    void settle() {
        for (int round = 0; round < 2; ++round) {
            client->sendChat("/time");
            const long wanted = ++syncs;
            client->waitFor(
                [&](const auto& r) { return std::count(r.chat.begin(), r.chat.end(), syncLine) >= wanted; }, 10);
            if (round == 0) std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
        read();
    }
    int count(const std::string& kind) { return countIn(slots, kind) + countIn(machine, kind); }
    int slotOf(const std::string& kind) {
        for (int i = 0; i < Player::numSlots; ++i) {
            if (kindOf(slots[size_t(i)]) == kind) return i;
        }
        return -1;
    }
    void send(const Bytes& message) { client->sendPlayerMessage(message); }
    void click(uint32_t slot) {
        send(call(++callId, "main:InventoryController:leftClickWithStack", serialize(slot, ItemStack())));
    }

    std::array<ItemStack, Player::numSlots> slots;
    std::vector<ItemStack> machine;
    std::string window;
    std::map<uint64_t, Bytes> returns;
    uint32_t grindProgress = 0;
    uint64_t callId = 0;

private:
    void apply(const HeadlessClient::Received& received) {
        for (size_t i = seen; i < received.ownMessages.size(); ++i) apply(received.ownMessages[i]);
        seen = received.ownMessages.size();
    }
    void apply(const Bytes& m) {
        uint32_t type = 0;
        deserialize(m.data(), 4, type);
        const uint8_t* body = m.data() + 4;
        const uint64_t size = m.size() - 4;
        if (type == uint32_t(Type::SlotUpdate) && size > 4) {
            uint32_t slot = 0;
            deserialize(body, 4, slot);
            ItemStack stack;
            if (slot < slots.size() && serial::decodeOne(body + 4, size - 4, stack) == size - 4) slots[slot] = stack;
        } else if (type == uint32_t(Type::OpenController)) {
            window = std::string(reinterpret_cast<const char*>(body), strnlen(reinterpret_cast<const char*>(body), size));
            machine.clear();
        } else if (type == uint32_t(Type::CloseController)) {
            window.clear();
            machine.clear();
        } else if (type == uint32_t(Type::ControllerReturn) && size >= 8) {
            uint64_t id = 0;
            deserialize(body, 8, id);
            returns[id] = Bytes(body + 8, body + size);
        } else if (type == uint32_t(Type::ControllerCall) && size > 8) {
            const char* name = reinterpret_cast<const char*>(body + 8);
            const std::string command(name, strnlen(name, size - 8));
            const uint8_t* arguments = body + 8 + command.size() + 1;
            const uint64_t length = size - 8 - command.size() - 1;
            uint32_t index = 0;
            if (command == "main:InventoryController:setBoundStackCount") {
                deserialize(arguments, length, index);
                machine.assign(index, ItemStack());
            } else if (command == "main:InventoryController:updateBoundStack") {
                ItemStack stack;
                deserialize(arguments, length, index, stack);
                if (index < machine.size()) machine[index] = stack;
            } else if (command == "main:GrindingBowlController:updateGrindingProgress") {
                deserialize(arguments, length, grindProgress);
            }
        }
    }

    std::unique_ptr<HeadlessClient> client;
    size_t seen = 0;
    long syncs = 0;
    static inline const std::string syncLine = "time: Invalid syntax.";
};

std::unique_ptr<WindowClient> logInWindowClient(const std::string& name, const std::string& password) {
    LoginResult result;
    auto client = test::logInAs(name, password, result);
    if (!client) return nullptr;
    return std::make_unique<WindowClient>(std::move(client));
}

class WindowsOnTheServer : public test::InTempDir {
protected:
    void SetUp() override {
        test::registerGame();
        test::InTempDir::SetUp();
        server.configure("viewDistance=3");
        server.writeWorld(7);
        server.addUser("alice", "pw-alice", true);
        server.addUser("bob", "pw-bob", true);
        ASSERT_TRUE(server.start());
    }

    std::unique_ptr<WindowClient> logIn(const std::string& name, const std::string& password) {
        return logInWindowClient(name, password);
    }

    test::TempDir serverDir;
    ServerProcess server{serverDir.path()};
};

// Waits until the server's state of the player has stood still.
std::optional<PlayerStateMessage> standStill(WindowClient& client) {
    std::optional<PlayerStateMessage> last;
    for (int i = 0, still = 0; i < 1000; ++i) {
        client.clear();
        if (!client.raw().waitFor([](const auto& r) { return r.ownStates > 0; }, 5)) return std::nullopt;
        auto state = client.raw().snapshot().ownState;
        still = last && state->position == last->position ? still + 1 : 0;
        if (still == 20) return state;
        last = state;
    }
    return std::nullopt;
}

Bytes use(const glm::vec3& eye, const glm::vec3& direction) {
    return serialize(uint32_t(Type::Use), eye.x, eye.y, eye.z, direction.x, direction.y, direction.z);
}

// Gives the player a stack of the block, places it on the ground near the
// player (trying the directions in turn: the terrain decides where a block
// fits) and opens its window; the cell, or nothing.
std::optional<glm::ivec3> placeAndOpen(WindowClient& client, const std::string& block,
                                       const std::vector<glm::vec3>& directions) {
    auto standing = standStill(client);
    if (!standing) return std::nullopt;
    const auto& names = client.raw().blockNames();
    const int id = int(std::find(names.begin(), names.end(), block) - names.begin());
    client.settle();
    client.sendChat("/giveme " + block);
    client.settle();
    const int slot = client.slotOf(block);
    if (slot < 0) {
        ADD_FAILURE() << "no " << block << " was given";
        return std::nullopt;
    }
    client.send(serialize(uint32_t(Type::SelectSlot), uint32_t(slot)));
    const glm::vec3 eye(standing->position);
    auto placed = [id](const HeadlessClient::Received& r) {
        return std::any_of(r.blockUpdates.begin(), r.blockUpdates.end(), [&](auto& u) { return u.id == id; });
    };
    for (const glm::vec3& direction : directions) {
        client.clear();
        client.send(use(eye, direction));
        if (!client.raw().waitFor(placed, 2)) continue;
        auto updates = client.raw().snapshot().blockUpdates;
        auto update = *std::find_if(updates.begin(), updates.end(), [&](auto& u) { return u.id == id; });
        const glm::ivec3 cell(update.x, update.y, update.z);
        client.send(use(eye, glm::normalize(glm::vec3(cell) + glm::vec3(0.5f) - eye)));
        client.settle();
        return cell;
    }
    ADD_FAILURE() << block << " found no place";
    return std::nullopt;
}

// Waits (bounded) for the server's answer to the client's call `id`.
bool awaitReturn(WindowClient& client, uint64_t id) {
    return client.raw().waitFor(
        [id](const HeadlessClient::Received& r) {
            return std::any_of(r.ownMessages.begin(), r.ownMessages.end(), [id](const Bytes& m) {
                uint32_t type = 0;
                uint64_t answered = 0;
                return m.size() >= 12 && deserialize(m.data(), 12, type, answered) == 12 &&
                       type == uint32_t(Type::ControllerReturn) && answered == id;
            });
        },
        10);
}

}  // namespace

TEST_F(WindowsOnTheServer, AHostileClientGainsNothingAndOnlyTheOwnerHearsOfTheWindow) {
    auto alice = logIn("alice", "pw-alice");
    auto bob = logIn("bob", "pw-bob");
    ASSERT_TRUE(alice && bob);
    alice->settle();
    alice->sendChat("/giveme main:ironIngot");
    ASSERT_TRUE(placeAndOpen(*alice, "main:crate", {{1.0f, 0.0f, -1.0f}, {0.0f, 1.0f, -1.0f}}));
    ASSERT_EQ(alice->window, "main:CrateController");
    ASSERT_EQ(alice->machine.size(), 60u);
    // Half the ingots go into the crate: picked up, then put into slot 100.
    const uint32_t ingots = uint32_t(alice->slotOf("main:ironIngot"));
    alice->send(call(++alice->callId, "main:InventoryController:rightClickWithStack", serialize(ingots, ItemStack())));
    alice->click(100);
    alice->settle();
    ASSERT_EQ(alice->count("main:ironIngot"), 256);
    ASSERT_EQ(kindOf(alice->machine[0]), "main:ironIngot");

    const ItemStack diamonds(*itemRegistry.getWholeItemByName("main:diamond"), 256);
    const Bytes forged = serialize(uint32_t(100), diamonds);
    const std::vector<std::pair<const char*, Bytes>> hostile = {
        {"forged held stack onto the crate", call(900, "main:InventoryController:leftClickWithStack", forged)},
        {"forged held stack onto a player slot",
         call(901, "main:InventoryController:leftClickWithStack", serialize(uint32_t(20), diamonds))},
        {"right click, forged", call(902, "main:InventoryController:rightClickWithStack", forged)},
        {"slot 2^32 - 1", call(903, "main:InventoryController:leftClickWithStack",
                               serialize(uint32_t(0xffffffff), diamonds))},
        {"slot past the crate", call(904, "main:InventoryController:shiftClick", serialize(uint32_t(160)))},
        {"shift-click of an odd slot", call(905, "main:InventoryController:shiftClick", serialize(uint32_t(75)))},
        {"a push of a bound-stack count", call(906, "main:InventoryController:setBoundStackCount",
                                               serialize(uint32_t(0x7fffffff)))},
        {"a push of a bound stack", call(907, "main:InventoryController:updateBoundStack",
                                         serialize(uint32_t(1), diamonds))},
        {"a stack list count beyond the bytes",
         call(908, "main:EngineeringTableController:updateTableState",
              serialize(int32_t(0), int32_t(0), true, int32_t(0x7fffffff)))},
        {"an argument block one byte short", call(909, "main:InventoryController:shiftClick", Bytes{0, 0, 0})},
        {"returns nobody waits for", serialize(uint32_t(Type::ControllerReturn), uint64_t(77), uint32_t(0))},
    };
    for (const auto& [what, message] : hostile) alice->send(message);
    // Bob drives Alice's window: every message to another's player is dropped.
    for (const auto& [what, message] : hostile) bob->sendEntityMessage(alice->playerId(), message);
    bob->sendEntityMessage(alice->playerId(), call(1, "main:InventoryController:leftClickWithStack",
                                                   serialize(uint32_t(100), ItemStack())));
    alice->settle();
    bob->settle();
    EXPECT_EQ(alice->count("main:diamond"), 0);
    EXPECT_EQ(alice->count("main:ironIngot"), 256);
    EXPECT_EQ(bob->count("main:ironIngot"), 0);
    EXPECT_EQ(alice->window, "main:CrateController");
    EXPECT_EQ(alice->machine.size(), 60u);

    // Bob saw none of Alice's window or slot traffic.
    for (auto [entity, type] : bob->raw().snapshot().otherEntityMessages) {
        if (entity != alice->playerId()) continue;
        EXPECT_TRUE(type != uint32_t(Type::SlotUpdate) && (type < 4 || type > 7)) << "message type " << type;
    }

    // Level-2 crafting from the player's own inventory is refused.
    alice->send(serialize(uint32_t(Type::CloseController)));
    alice->send(serialize(uint32_t(Type::OpenInventory)));
    alice->sendChat("/giveme main:woodenBarrel");
    alice->sendChat("/giveme main:steelIngot");
    alice->settle();
    ASSERT_EQ(alice->window, "main:PlayerInventoryController");
    alice->send(call(950, "main:InventoryController:execRecipe", serialize(uint32_t(51))));
    alice->settle();
    EXPECT_EQ(alice->count("main:steelBarrel"), 0);
    EXPECT_EQ(alice->returns[950], serialize(uint32_t(1)));
    alice->send(serialize(uint32_t(Type::CloseController)));

    // Grinding at a thousand calls a second: twenty grinds make a diamond,
    // but the server grinds only at a hand's pace.
    alice->sendChat("/giveme main:diamondOreX");
    alice->settle();
    ASSERT_TRUE(placeAndOpen(*alice, "main:grindingBowl", {{0.0f, 2.0f, -1.0f}, {0.0f, -2.0f, -1.0f}, {2.0f, 2.0f, -1.0f}, {-2.0f, -2.0f, -1.0f}}));
    ASSERT_EQ(alice->window, "main:GrindingBowlController");
    const uint32_t ore = uint32_t(alice->slotOf("main:diamondOreX"));
    alice->click(ore);
    alice->click(100);
    alice->settle();
    ASSERT_EQ(kindOf(alice->machine[0]), "main:diamondOreX");
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i) {
        alice->send(call(2000 + uint64_t(i), "main:GrindingBowlController:grind", serialize(uint32_t(0))));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    alice->settle();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // At most one grind per four ticks of 16 ms (a thousand unlimited
    // grinds would have made fifty diamonds).
    const int grinds = 20 * alice->count("main:diamond") + int(alice->grindProgress);
    EXPECT_GT(grinds, 0);
    EXPECT_LE(grinds, int(seconds * 1000.0 / 16.0 / 4.0) + 2) << seconds << " s";

    // The held stack survives a logout: picked up, then Alice leaves.
    alice->send(serialize(uint32_t(Type::CloseController)));
    ASSERT_TRUE(placeAndOpen(*alice, "main:crate", {{-2.0f, 0.0f, -1.0f}, {-2.0f, 2.0f, -1.0f}, {2.0f, -2.0f, -1.0f}}));
    const int total = alice->count("main:ironIngot");
    const uint32_t picked = uint32_t(alice->slotOf("main:ironIngot"));
    const int held = alice->slots[picked].getCount();
    alice->click(picked);
    alice->settle();
    ASSERT_EQ(alice->count("main:ironIngot"), total - held);  // the rest is on the cursor
    alice->raw().logout();
    alice.reset();
    auto again = logIn("alice", "pw-alice");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->count("main:ironIngot"), total);
    EXPECT_TRUE(probeServer(testHost, serverPort).answered);
    EXPECT_EQ(server.stop(), 0);
}

// A stack held on the cursor of the inventory window through a save, then the
// server killed: after the restart the player has it in the inventory, once.
TEST_F(WindowsOnTheServer, AStackHeldInAWindowOutlivesAKillAfterASave) {
    auto alice = logIn("alice", "pw-alice");
    ASSERT_TRUE(alice);
    auto standing = standStill(*alice);
    ASSERT_TRUE(standing);
    alice->sendChat("/giveme main:dirt");
    alice->send(serialize(uint32_t(Type::OpenInventory)));
    alice->settle();
    ASSERT_EQ(alice->window, "main:PlayerInventoryController");
    const int total = alice->count("main:dirt");
    ASSERT_GT(total, 0);
    alice->click(uint32_t(alice->slotOf("main:dirt")));
    alice->settle();
    ASSERT_EQ(alice->count("main:dirt"), 0) << "the dirt is on the cursor";

    // Moved away, so that the player file on disk shows when a save after
    // the pick-up is done.
    const double awayX = standing->position.x + 40;
    alice->sendChat(formatString("/tp $+ $+ $+", int(awayX), int(standing->position.y), int(standing->position.z)));
    const std::filesystem::path file = server.dir / "server/world/players/alice.dat";
    auto savedAway = [&] {
        const std::string bytes = std::filesystem::exists(file) ? test::readFile(file) : std::string();
        double x = 0;
        return bytes.size() >= 8 && deserialize(reinterpret_cast<const uint8_t*>(bytes.data()), 8, x) == 8 &&
               std::abs(x - awayX) < 2;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!savedAway() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(savedAway()) << "no save after the pick-up";
    server.sendSignal(SIGKILL);
    alice.reset();

    ASSERT_TRUE(server.start());
    auto again = logIn("alice", "pw-alice");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->count("main:dirt"), total);
    EXPECT_EQ(server.stop(), 0);
}

// A stack shift-clicked through a crate window, the server stopped cleanly
// the moment the click's answer arrives (mostly before the next tick): the
// stack is saved where the click put it, on one side only. Each round in a
// world of its own, alternating the direction.
class WindowClickBeforeAStop : public test::InTempDir {
protected:
    void SetUp() override {
        test::registerGame();
        test::InTempDir::SetUp();
    }
};

TEST_F(WindowClickBeforeAStop, IsSavedOnBothSides) {
    for (int round = 0; round < 4; ++round) {
        const bool intoCrate = round % 2 == 0;
        SCOPED_TRACE(formatString("round $+, $+", round, intoCrate ? "into the crate" : "out of the crate"));
        test::TempDir serverDir;
        ServerProcess server(serverDir.path());
        server.configure("viewDistance=3");
        server.writeWorld(7);
        server.addUser("alice", "pw-alice", true);
        ASSERT_TRUE(server.start());
        auto alice = logInWindowClient("alice", "pw-alice");
        ASSERT_TRUE(alice);
        const auto crate = placeAndOpen(*alice, "main:crate", {{1.0f, 0.0f, -1.0f}, {0.0f, 1.0f, -1.0f}});
        ASSERT_TRUE(crate);
        ASSERT_EQ(alice->window, "main:CrateController");
        ASSERT_EQ(alice->machine.size(), 60u);
        alice->sendChat("/giveme main:stone");
        alice->settle();
        const auto crateStone = [&] { return countIn(alice->machine, "main:stone"); };
        const auto carriedStone = [&] { return alice->count("main:stone") - crateStone(); };
        const auto shiftClick = [&](uint32_t slot) {
            const uint64_t id = ++alice->callId;
            alice->send(call(id, "main:InventoryController:shiftClick", serialize(slot)));
            return awaitReturn(*alice, id);
        };
        if (!intoCrate) {
            // Into the crate first, with ticks enough to save it.
            ASSERT_TRUE(shiftClick(uint32_t(alice->slotOf("main:stone"))));
            alice->settle();
        }
        ASSERT_EQ(carriedStone(), intoCrate ? 256 : 0);
        ASSERT_EQ(crateStone(), intoCrate ? 0 : 256);

        ASSERT_TRUE(shiftClick(intoCrate ? uint32_t(alice->slotOf("main:stone")) : 100u));
        ASSERT_EQ(server.stop(), 0);
        alice.reset();

        ASSERT_TRUE(server.start());
        alice = logInWindowClient("alice", "pw-alice");
        ASSERT_TRUE(alice);
        const auto standing = standStill(*alice);
        ASSERT_TRUE(standing);
        const glm::vec3 eye(standing->position);
        alice->send(use(eye, glm::normalize(glm::vec3(*crate) + glm::vec3(0.5f) - eye)));
        alice->settle();
        ASSERT_EQ(alice->window, "main:CrateController");
        EXPECT_EQ(carriedStone(), intoCrate ? 0 : 256);
        EXPECT_EQ(crateStone(), intoCrate ? 256 : 0);
        EXPECT_EQ(server.stop(), 0);
    }
}
