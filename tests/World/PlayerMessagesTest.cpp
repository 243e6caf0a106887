// The eleven player messages: what each sender writes, what onMessage does
// with each on the authoritative and on the remote side, and hostile input.
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

#include "PlayerFixture.h"

namespace {

using PlayerMessages = test::PlayerTest;

// NaN and infinity in float form, placed in fields that a receiver has to reject.
constexpr float nanF = std::numeric_limits<float>::quiet_NaN();
constexpr float infF = std::numeric_limits<float>::infinity();

// Appends the name's bytes, then a NUL unless terminate is false: type 4 plus
// "main:TestController" gives 4 + 19 + 1 = 24 bytes.
Bytes withName(Bytes bytes, const std::string& name, bool terminate = true) {
    bytes.insert(bytes.end(), name.begin(), name.end());
    if (terminate) bytes.push_back(0);
    return bytes;
}

// Appends raw bytes, either to make a message one byte too long or to add call arguments.
Bytes plus(Bytes bytes, std::initializer_list<uint8_t> more) {
    bytes.insert(bytes.end(), more);
    return bytes;
}

// A dig-state message: type 9, the dig flag, the cell, then progress, power and hardness, 4 + 4 +
// 12 + 12 = 32 bytes.
Bytes digBytes(uint32_t digging, int32_t x, int32_t y, int32_t z, float progress, float power, float hardness) {
    return serialize(uint32_t(9), digging, x, y, z, progress, power, hardness);
}

// Drops the last byte, so the message is one byte short.
Bytes shortened(const Bytes& bytes) { return Bytes(bytes.begin(), bytes.end() - 1); }

// A state message of zeros, 64 bytes.
Bytes zeroState() {
    // The type 3 is followed by 60 zero bytes.
    Bytes bytes = serialize(uint32_t(3));
    bytes.resize(64, 0);
    return bytes;
}

// Reads the message's first four bytes as its type, for describe's summary.
uint32_t typeOf(const Bytes& message) {
    uint32_t type = 0;
    deserialize(message.data(), message.size(), type);
    return type;
}

// Everything a message may change, in a few words.
std::string describe(Player& p, const std::vector<Bytes>& passed, const std::vector<Bytes>& sent) {
    // Writes every effect in a fixed order (slot, slot 5, controller, dig state, passed messages,
    // sent messages, log events), so one expected string per case pins all of them; for example
    // "slot 0, passed 1 (9)".
    std::ostringstream out;
    out << "slot " << p.selectedSlot;
    if (!p.inventory[5].isEmpty()) out << ", slot 5 " << p.inventory[5].getItem()->name << " x" << p.inventory[5].getCount();
    if (p.controller) out << ", controller";
    // The dig state is shown only when it differs from a default DigState, with progress written
    // over hardness.
    if (p.digState != DigState{}) {
        out << ", dig " << p.digState.digging << " " << p.digState.x << " " << p.digState.y << " " << p.digState.z
            << " " << p.digState.progress << "/" << p.digState.hardness;
    }
    for (const Bytes& m : passed) out << ", passed " << typeOf(m) << " (" << m.size() << ")";
    for (const Bytes& m : sent) out << ", sent " << typeOf(m) << " (" << m.size() << ")";
    for (const std::string& e : test::playerEvents()) out << ", " << e;
    return out.str();
}

TEST_F(PlayerMessages, EachSenderWritesItsExactLayout) {
    // With loopback off, sent messages stay in world->sent and do not come back to the player.
    world->loopback = false;
    player->position = {1, 2, 3};
    struct Case {
        const char* what;
        std::function<void()> send;
        Bytes expected;
    };
    const std::string name = "main:TestController";
    // Select key 3 writes slot 2, keys 0 and 10 both write slot 9, and keys 11 and -1 send
    // nothing; closing with no controller still sends type 5.
    const Case cases[] = {
        {"use, standing", [&] { player->onRightClick(); },
         serialize(uint32_t(0), 1.0f, 2.0f, 3.0f, 0.0f, 1.0f, -0.0f)},
        {"use, crouching",
         [&] {
             // Crouching lowers the eye in the use message by 0.5, so z 3 becomes 2.5.
             player->controlFlags = ControlFlag::Crouch;
             player->onRightClick();
             player->controlFlags = 0;
         },
         serialize(uint32_t(0), 1.0f, 2.0f, 2.5f, 0.0f, 1.0f, -0.0f)},
        {"select key 3", [&] { player->onSetHUD(3); }, serialize(uint32_t(1), uint32_t(2))},
        {"select key 0", [&] { player->onSetHUD(0); }, serialize(uint32_t(1), uint32_t(9))},
        {"select key 10", [&] { player->onSetHUD(10); }, serialize(uint32_t(1), uint32_t(9))},
        {"select key 11: nothing", [&] { player->onSetHUD(11); }, {}},
        {"select key -1: nothing", [&] { player->onSetHUD(-1); }, {}},
        {"slot update", [&] { player->sendSlotUpdate(7, test::coal(2)); },
         serialize(uint32_t(2), uint32_t(7), test::coal(2))},
        {"open controller", [&] { player->connectController<test::TestController>(name, nullptr); },
         withName(serialize(uint32_t(4)), name)},
        {"close controller", [&] { player->disconnectController(); }, serialize(uint32_t(5))},
        {"close without a controller", [&] { player->disconnectController(); }, serialize(uint32_t(5))},
        {"open inventory", [&] { player->onOpenInventory(); }, serialize(uint32_t(8))},
        {"dig state",
         [&] {
             // Fields in order: digging 1, cell (-4, 5, 63), progress 2, power 1, hardness 30,
             // which is the same order digBytes writes.
             player->digState = {1, -4, 5, 63, 2, 1, 30};
             player->sendDigUpdate();
         },
         digBytes(1, -4, 5, 63, 2, 1, 30)},
        {"chat", [&] { player->sendChat("hi /x"); }, serialize(uint32_t(10), 'h', 'i', ' ', '/', 'x')},
    };
    // Each case clears the sent list and runs one sender, then expects either exactly one message
    // equal to expected or, when expected is empty, none at all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world->sent.clear();
        c.send();
        if (c.expected.empty()) {
            EXPECT_TRUE(world->sent.empty());
        } else {
            ASSERT_EQ(world->sent.size(), 1u);
            EXPECT_EQ(world->sent[0], c.expected);
        }
    }
    // Size checks: 4 + 6 × 4 = 28 for a use message, 4 + 4 + 12 + 12 = 32 for a dig state, and the
    // type plus the name plus its NUL for an open.
    EXPECT_EQ(serialize(uint32_t(0), 1.0f, 2.0f, 3.0f, 0.0f, 1.0f, 0.0f).size(), 28u);
    EXPECT_EQ(digBytes(0, 0, 0, 0, 0, 0, 0).size(), 32u);
    EXPECT_EQ(withName(serialize(uint32_t(4)), name).size(), 4u + name.size() + 1);
}

// before prepares the receiving player, for instance by giving it a controller; expected is
// describe()'s output after the message.
struct ReceiveCase {
    const char* what;
    Bytes message;
    std::string expected;  // describe() afterwards
    std::function<void(Player&)> before = nullptr;
};

// Gives the player a TestController directly, with no message involved, so the controller's calls
// and destruction show up in the log.
void openTestController(Player& p) { p.controller = std::make_unique<test::TestController>(&p); }

TEST_F(PlayerMessages, TheAuthoritativeSideTakesOnlyClientRequests) {
    world->loopback = false;
    // Slots 10 and 2^32-1 leave slot 0, and a 9-byte select is not applied but passed to the hook.
    // A call is dispatched only with a controller, a NUL after the name and at least one argument
    // byte. Opening the inventory with no window sends type 4 of 4 + 30 + 1 = 35 bytes.
    const ReceiveCase cases[] = {
        {"select slot 3", serialize(uint32_t(1), uint32_t(3)), "slot 3"},
        {"select slot, 9 bytes", plus(serialize(uint32_t(1), uint32_t(3)), {0}), "slot 0, passed 1 (9)"},
        {"select slot 10 (beyond the hotbar)", serialize(uint32_t(1), uint32_t(10)), "slot 0"},
        {"select slot 2^32-1", serialize(uint32_t(1), uint32_t(0xFFFFFFFF)), "slot 0"},
        {"slot update from the client", serialize(uint32_t(2), uint32_t(5), test::coal(4)), "slot 0"},
        {"open controller from the client", withName(serialize(uint32_t(4)), "main:TestController"), "slot 0"},
        {"dig state from the client", digBytes(1, 1, 2, 3, 29, 1, 30), "slot 0"},
        {"dig state of 31 bytes", shortened(digBytes(1, 1, 2, 3, 29, 1, 30)), "slot 0"},
        {"close controller", serialize(uint32_t(5)), "slot 0, controller destroyed", openTestController},
        {"close without a controller", serialize(uint32_t(5)), "slot 0"},
        {"controller call", plus(withName(serialize(uint32_t(6), uint64_t(77)), "main:cmd"), {1, 2}),
         "slot 0, controller, dispatch 77 main:cmd 2 bytes", openTestController},
        {"controller call without arguments", withName(serialize(uint32_t(6), uint64_t(77)), "main:cmd"),
         "slot 0, controller", openTestController},
        {"controller call without the name's NUL",
         withName(serialize(uint32_t(6), uint64_t(77)), "main:cmd", false), "slot 0, controller",
         openTestController},
        {"controller call without a controller", plus(withName(serialize(uint32_t(6), uint64_t(1)), "x"), {1}),
         "slot 0"},
        {"controller return", plus(serialize(uint32_t(7), uint64_t(78)), {5, 6, 7}),
         "slot 0, controller, resolve 78 3 bytes", openTestController},
        {"controller return of 12 bytes", serialize(uint32_t(7), uint64_t(78)), "slot 0, controller",
         openTestController},
        {"open inventory", serialize(uint32_t(8)),
         "slot 0, controller, sent 4 (35), inventory controller made"},
        {"open inventory with a window open", serialize(uint32_t(8)), "slot 0, controller", openTestController},
        {"use", serialize(uint32_t(0), 8.5f, 8.5f, 66.26f, 0.0f, 1.0f, 0.0f), "slot 0, passed 0 (28)"},
        {"state", zeroState(),
         "slot 0, passed 3 (64)"},
        {"chat", serialize(uint32_t(10), 'h', 'i'), "slot 0, passed 10 (6)"},
        {"type 11", serialize(uint32_t(11)), "slot 0, passed 11 (4)"},
        {"three bytes", Bytes{1, 0, 0}, "slot 0"},
        {"nothing", Bytes{}, "slot 0"},
    };
    for (const ReceiveCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh player with id 2 for each case, entered in the world under that id and erased
        // once the case ends.
        auto target = std::make_shared<Player>(*world, "main:player", 2, "bob");
        world->entities[2] = target;
        if (c.before) c.before(*target);
        world->sent.clear();
        world->passed.clear();
        test::playerEvents().clear();
        target->onMessage(c.message.data(), c.message.size());
        EXPECT_EQ(describe(*target, world->passed, world->sent), c.expected);
        world->entities.erase(2);
    }
}

TEST_F(PlayerMessages, TheRemoteSideTakesWhatTheAuthoritativeSideSends) {
    test::ClientWorld client;
    // 5 + 25 = 30 characters; as an open message that makes 4 + 30 + 1 = 35 bytes.
    const std::string thirty = "main:" + std::string(25, 'c');
    test::playerTestContent();
    // A slot update changes a slot only when the slot is in range, the stack is a non-empty stack
    // of a known item and no bytes trail it. An unknown controller name destroys the open one. Dig
    // states with NaN progress or infinite hardness are dropped, and a 33-byte one goes to the
    // hook.
    const ReceiveCase cases[] = {
        {"select slot 3", serialize(uint32_t(1), uint32_t(3)), "slot 3"},
        {"slot update", serialize(uint32_t(2), uint32_t(5), test::coal(4)), "slot 0, slot 5 test:coal x4"},
        {"slot update with one byte more", plus(serialize(uint32_t(2), uint32_t(5), test::coal(4)), {0}), "slot 0"},
        {"slot update of slot 50", serialize(uint32_t(2), uint32_t(50), test::coal(4)), "slot 0"},
        {"slot update without a stack", serialize(uint32_t(2), uint32_t(5)), "slot 0"},
        {"slot update of an unknown item", plus(withName(serialize(uint32_t(2), uint32_t(5)), "main:nothing"), {0, 0}),
         "slot 0"},
        {"slot update with an empty stack", serialize(uint32_t(2), uint32_t(5), ItemStack()), "slot 0"},
        {"open controller", withName(serialize(uint32_t(4)), "main:TestController"), "slot 0, controller"},
        {"open controller with a 30-character name, 35 bytes", withName(serialize(uint32_t(4)), thirty), "slot 0"},
        {"open controller, 36 bytes", plus(withName(serialize(uint32_t(4)), thirty), {0}), "slot 0"},
        {"open an unknown controller", withName(serialize(uint32_t(4)), "main:NoSuchController"),
         "slot 0, controller destroyed", openTestController},
        {"dig state", digBytes(1, -1, 2, 63, 3, 1, 30), "slot 0, dig 1 -1 2 63 3/30"},
        {"dig state with NaN progress", digBytes(1, -1, 2, 63, nanF, 1, 30), "slot 0"},
        {"dig state with infinite hardness", digBytes(1, -1, 2, 63, 0, 1, infF), "slot 0"},
        {"dig state of 33 bytes", plus(digBytes(1, -1, 2, 63, 3, 1, 30), {0}), "slot 0, passed 9 (33)"},
        {"state", zeroState(),
         "slot 0, passed 3 (64)"},
    };
    // Confirms the 30-character length that the 35- and 36-byte cases rely on.
    ASSERT_EQ(thirty.size(), 30u);
    for (const ReceiveCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case uses a new player on the client world, and its controller is reset before the
        // player goes out of scope.
        Player copy(client, "main:player", 3, "carol");
        if (c.before) c.before(copy);
        client.passed.clear();
        client.sent.clear();
        test::playerEvents().clear();
        copy.onMessage(c.message.data(), c.message.size());
        EXPECT_EQ(describe(copy, client.passed, client.sent), c.expected);
        copy.controller.reset();
    }
}

// One object plays both sides: the window a client asks for opens once and
// its name comes back without making a second controller.
TEST_F(PlayerMessages, InASinglePlayerWorldTheInventoryOpensAndClosesOnce) {
    // With loopback on, the request comes back to the same player as an open message naming the
    // window it already has.
    player->onOpenInventory();
    ASSERT_TRUE(player->controller);
    EXPECT_EQ(test::playerEvents(), (std::vector<std::string>{"inventory controller made"}));
    EXPECT_EQ(sentOfType(Player::MessageType::OpenController).size(), 1u);
    // A second request while the window is open builds no new controller, so the log keeps one
    // entry.
    player->onOpenInventory();
    EXPECT_EQ(test::playerEvents().size(), 1u);
    player->disconnectController();
    EXPECT_FALSE(player->controller);
    EXPECT_EQ(test::playerEvents().back(), "controller destroyed");
    // Its own slot updates and dig states come back and change nothing.
    player->setStackInSlot(2, test::coal(1));
    EXPECT_EQ(player->inventory[2], test::coal(1));
}

TEST_F(PlayerMessages, HostileMessagesLeaveTheWorldAndThePlayerUnharmed) {
    world->loopback = false;
    // A stone floor at z 63 under the whole chunk, so the dig messages have blocks they could
    // break.
    floor(63, "test:stone");
    // Levers ahead and behind at eye height: only a use from the player's own
    // eye may reach them, and none of the messages below is one.
    put(8, 12, 66, "main:testLever");
    // The levers sit 4 cells ahead of and 4 cells behind the eye's cell (8, 8), both at height 66.
    put(8, 4, 66, "main:testLever");
    player->inventory[0] = test::coal(3);
    // 66.26 as a float, the eye height placed in every use message below.
    const float eyeZ = float(player->position.z);
    // Each message is either malformed or one the authoritative side must refuse. After each one,
    // the serialized state, the slot, the controller and the dig state must be unchanged, and
    // nothing may be sent or logged.
    const std::vector<std::pair<const char*, Bytes>> hostile = {
        {"use with a NaN eye", serialize(uint32_t(0), nanF, 8.5f, eyeZ, 0.0f, 1.0f, 0.0f)},
        {"use with an infinite direction", serialize(uint32_t(0), 8.5f, 8.5f, eyeZ, 0.0f, infF, 0.0f)},
        {"use with a zero direction", serialize(uint32_t(0), 8.5f, 8.5f, eyeZ, 0.0f, 0.0f, 0.0f)},
        {"use with a denormal direction", serialize(uint32_t(0), 8.5f, 8.5f, eyeZ, 0.0f, 1e-40f, 0.0f)},
        {"use from an eye 8 blocks away", serialize(uint32_t(0), 8.5f, 16.5f, eyeZ, 0.0f, -1.0f, 0.0f)},
        {"use of 27 bytes", Bytes(27, 0)},
        {"use of 29 bytes", plus(serialize(uint32_t(0), 8.5f, 8.5f, eyeZ, 0.0f, 1.0f, 0.0f), {0})},
        {"state with NaN position",
         serialize(uint32_t(3), uint32_t(0), std::nan(""), 0.0, 0.0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, uint32_t(0),
                   uint32_t(0), uint32_t(0))},
        {"slot update of slot 2^32-1", serialize(uint32_t(2), uint32_t(0xFFFFFFFF), test::coal(1))},
        {"slot update of slot 0", serialize(uint32_t(2), uint32_t(0), test::iron(256))},
        {"open controller", withName(serialize(uint32_t(4)), "main:TestController")},
        {"dig state breaking the block below", digBytes(1, 8, 8, 63, 1e30f, 1e30f, 0)},
        {"dig state with NaN", digBytes(1, 8, 8, 63, nanF, nanF, nanF)},
        {"select slot 1000000", serialize(uint32_t(1), uint32_t(1000000))},
        {"select slot with a negative int", serialize(uint32_t(1), int32_t(-5))},
        {"controller call with a huge id and no controller",
         plus(withName(serialize(uint32_t(6), ~uint64_t(0)), "x"), {1})},
        {"controller return without a controller", plus(serialize(uint32_t(7), ~uint64_t(0)), {1})},
        {"chat of one byte", serialize(uint32_t(10), uint8_t(0))},
        {"type 2^32-1", serialize(uint32_t(0xFFFFFFFF), uint32_t(1))},
    };
    // Takes snapshots of the player's state and of the 16 floor cells along x = 8 for comparison.
    Bytes stateBefore;
    player->serializeState(stateBefore);
    std::vector<int> cellsBefore;
    for (int y = 0; y < 16; ++y) cellsBefore.push_back(world->getBlockIdAt(8, y, 63));
    for (const auto& [what, message] : hostile) {
        SCOPED_TRACE(what);
        player->onMessage(message.data(), message.size());
        Bytes stateAfter;
        player->serializeState(stateAfter);
        EXPECT_EQ(stateAfter, stateBefore);
        EXPECT_EQ(player->selectedSlot, 0);
        EXPECT_FALSE(player->controller);
        EXPECT_EQ(player->digState, DigState{});
        EXPECT_TRUE(world->sent.empty());
        EXPECT_TRUE(test::playerEvents().empty());
    }
    // The world ticks on, and its cells are as they were.
    for (int i = 0; i < 3; ++i) world->update();
    std::vector<int> cellsAfter;
    for (int y = 0; y < 16; ++y) cellsAfter.push_back(world->getBlockIdAt(8, y, 63));
    EXPECT_EQ(cellsAfter, cellsBefore);
    EXPECT_EQ(nameAt(8, 12, 66), "main:testLever");

    // The same use from the player's own eye reaches the lever behind it.
    Bytes fair = serialize(uint32_t(0), 8.5f, 8.5f, float(player->position.z), 0.0f, -1.0f, 0.0f);
    // Direction (0, -1, 0) from the true eye reaches the lever at (8, 4, 66) and logs side 3.
    player->onMessage(fair.data(), fair.size());
    EXPECT_EQ(test::playerEvents(), (std::vector<std::string>{"interact 8 4 66 side 3"}));
}

}  // namespace
