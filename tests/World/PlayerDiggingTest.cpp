// Digging by hardness and tool power, the dig state on both sides, the use
// request with and without crouching, and opening and closing controllers.
#include <cmath>

#include <gtest/gtest.h>

#include "Machine/Machine.h"
#include "PlayerFixture.h"

namespace {

class PlayerDigging : public test::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        floor(63, "test:stone");
        lookDown();
    }
    // Straight down at the cell (8, 8, 63) under the player.
    void lookDown() {
        player->yaw = 0;
        player->pitch = 1.5707964f;
    }
    DigState lastDigMessage() {
        std::vector<Bytes> digs = sentOfType(Player::MessageType::DigState);
        EXPECT_FALSE(digs.empty());
        test::ClientWorld client;
        Player mirror(client, "main:player", 1, "alice");
        mirror.onMessage(digs.back().data(), digs.back().size());
        return mirror.digState;
    }
    // Digs until the target is gone; the tick it broke on, 0 within 100 ticks.
    int ticksToBreak(int x, int y, int z) {
        player->controlFlags = ControlFlag::Dig;
        for (int tick = 1; tick <= 100; ++tick) {
            player->updateDiggingState(*world);
            if (nameAt(x, y, z) == "main:air") return tick;
        }
        return 0;
    }
};

TEST_F(PlayerDigging, ABlockBreaksAfterItsHardnessOverTheToolsPower) {
    struct Case {
        const char* block;
        ItemStack held;
        int breaksOnTick;  // 0: never, and no dig message at all
    };
    const test::PlayerTestContent& content = test::playerTestContent();
    const Case cases[] = {
        {"main:testSand", ItemStack(), 31},                     // hardness 30, the hand's 1 per tick
        {"main:testSand", test::coal(5), 31},                   // an item that is no tool digs like the hand
        {"main:testSoft", ItemStack(), 2},                      // hardness 0: the first tick only aims
        {"main:testSlab", ItemStack(), 6},                      // hardness 5
        {"test:stone", ItemStack(), 0},                         // not dug by hand
        {"test:stone", ItemStack(content.pickaxe), 4},          // 10 / 4, rounded up, + 1
        {"main:testSand", ItemStack(content.pickaxe), 9},       // 30 / 4, rounded up, + 1
        {"main:testBedrock", ItemStack(content.pickaxe), 0},    // cannot break at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.block) + " with " +
                     (c.held.isEmpty() ? std::string("the hand") : c.held.getItem()->name));
        put(8, 8, 63, c.block);
        player->inventory[0] = c.held;
        player->digState = {};
        world->sent.clear();
        test::playerEvents().clear();
        EXPECT_EQ(ticksToBreak(8, 8, 63), c.breaksOnTick);
        std::vector<Bytes> digs = sentOfType(Player::MessageType::DigState);
        if (c.breaksOnTick == 0) {
            EXPECT_TRUE(digs.empty());
            EXPECT_FALSE(player->digState.digging);
            continue;
        }
        // One dig state a tick, the last one telling that digging ended.
        EXPECT_EQ(digs.size(), size_t(c.breaksOnTick));
        DigState last = lastDigMessage();
        EXPECT_EQ(last.digging, 0u);
        EXPECT_EQ(last.x, 8);
        EXPECT_EQ(last.z, 63);
        EXPECT_GE(last.progress, last.hardness);
        EXPECT_EQ(sentOfType(Player::MessageType::SlotUpdate).size(), 1u);
        bool byPickaxe = !c.held.isEmpty() && c.held.getItem() == &content.pickaxe;
        EXPECT_EQ(test::playerEvents().size(), byPickaxe ? 1u : 0u);
    }
}

TEST_F(PlayerDigging, TheDigStateReachesTheOtherSideEveryTick) {
    put(8, 8, 63, "main:testSand");
    test::ClientWorld client;
    Player mirror(client, "main:player", 1, "alice");
    player->controlFlags = ControlFlag::Dig;
    for (int tick = 1; tick <= 3; ++tick) {
        world->sent.clear();
        player->updateDiggingState(*world);
        std::vector<Bytes> digs = sentOfType(Player::MessageType::DigState);
        ASSERT_EQ(digs.size(), 1u);
        ASSERT_EQ(digs[0].size(), 32u);
        mirror.onMessage(digs[0].data(), digs[0].size());
        EXPECT_EQ(mirror.digState, player->digState);
    }
    EXPECT_EQ(mirror.digState, (DigState{1, 8, 8, 63, 2.0f, 1.0f, 30.0f}));
}

TEST_F(PlayerDigging, ReleasingLookingAwayOrRetargetingStartsOver) {
    put(8, 8, 63, "main:testSand");
    put(8, 9, 63, "main:testSand");
    player->controlFlags = ControlFlag::Dig;
    for (int tick = 0; tick < 5; ++tick) player->updateDiggingState(*world);
    EXPECT_EQ(player->digState.progress, 4.0f);

    // Released: one message with the flag cleared, then silence.
    world->sent.clear();
    player->controlFlags = 0;
    player->updateDiggingState(*world);
    player->updateDiggingState(*world);
    ASSERT_EQ(world->sent.size(), 1u);
    EXPECT_EQ(lastDigMessage().digging, 0u);

    // Pressed again: progress starts at 0.
    player->controlFlags = ControlFlag::Dig;
    player->updateDiggingState(*world);
    EXPECT_EQ(player->digState.progress, 0.0f);
    EXPECT_EQ(player->digState.digging, 1u);

    // Another cell: digging restarts there.
    player->updateDiggingState(*world);
    player->position.y += 1;
    player->updateDiggingState(*world);
    EXPECT_EQ(player->digState.y, 9);
    EXPECT_EQ(player->digState.progress, 0.0f);

    // A cell that cannot be dug: digging stops, with a message.
    put(8, 10, 63, "test:stone");
    player->position.y += 1;
    world->sent.clear();
    player->updateDiggingState(*world);
    EXPECT_EQ(player->digState.digging, 0u);
    EXPECT_EQ(world->sent.size(), 1u);

    // Looking at nothing within reach: no message when not digging...
    player->pitch = 0;
    world->sent.clear();
    player->updateDiggingState(*world);
    EXPECT_TRUE(world->sent.empty());
    // ...and one when a dig was under way.
    player->position.y -= 2;
    lookDown();
    player->updateDiggingState(*world);
    player->pitch = 0;
    world->sent.clear();
    player->updateDiggingState(*world);
    player->updateDiggingState(*world);
    ASSERT_EQ(world->sent.size(), 1u);
    EXPECT_EQ(lastDigMessage().digging, 0u);
}

TEST_F(PlayerDigging, ThePowerIsFixedWhenTheDigStartsAndTheToolAtTheEndHarvests) {
    put(8, 8, 63, "main:testSand");
    player->inventory[1] = ItemStack(test::playerTestContent().pickaxe);
    player->controlFlags = ControlFlag::Dig;
    for (int tick = 0; tick < 5; ++tick) player->updateDiggingState(*world);
    player->selectedSlot = 1;
    int tick = 5;
    while (nameAt(8, 8, 63) != "main:air" && tick < 100) {
        player->updateDiggingState(*world);
        ++tick;
    }
    EXPECT_EQ(tick, 31);  // still one unit a tick
    EXPECT_EQ(test::playerEvents(), (std::vector<std::string>{"pickaxe harvests 8 8 63"}));
    EXPECT_EQ(sentOfType(Player::MessageType::SlotUpdate).back(),
              serialize(uint32_t(2), uint32_t(1), player->inventory[1]));
}

TEST_F(PlayerDigging, TheWorldsTickDigsBeforeThePlayerMoves) {
    put(8, 8, 63, "main:testSoft");
    player->controlFlags = ControlFlag::Dig;
    world->update();
    world->update();
    EXPECT_EQ(nameAt(8, 8, 63), "main:air");
    // The broken block dropped its item next to the player.
    EXPECT_GT(world->entities.size(), 1u);
}

TEST_F(PlayerDigging, ToolsAndTheScrewdriver) {
    const test::PlayerTestContent& content = test::playerTestContent();
    EXPECT_EQ(&player->getTool(), &Player::handToolInstance);
    player->inventory[0] = test::coal(1);
    EXPECT_EQ(&player->getTool(), &Player::handToolInstance);
    player->inventory[0] = ItemStack(content.pickaxe);
    EXPECT_EQ(&player->getTool(), static_cast<const ITool*>(&content.pickaxe));
    EXPECT_FALSE(player->isHoldingScrewdriver());
    player->inventory[0] = ItemStack(content.screwdriver);
    EXPECT_TRUE(player->isHoldingScrewdriver());
    player->inventory[0].setCount(0);
    EXPECT_FALSE(player->isHoldingScrewdriver());

    put(8, 8, 63, "test:stone");
    EXPECT_FALSE(player->canDig(8, 8, 63));
    put(8, 8, 63, "main:testBedrock");  // dug by hand, but never breaks
    EXPECT_FALSE(player->canDig(8, 8, 63));
    put(8, 8, 63, "main:testSand");
    EXPECT_TRUE(player->canDig(8, 8, 63));
}

class PlayerUse : public test::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        floor(63, "test:stone");
        // A lever column at eye height, standing and crouching, 3.5 ahead (+y).
        put(8, 12, 65, "main:testLever");
        put(8, 12, 66, "main:testLever");
    }
};

TEST_F(PlayerUse, AUseInteractsStandingAndUsesTheHeldItemCrouching) {
    struct Case {
        const char* what;
        uint32_t flags;
        bool wand;
        std::vector<std::string> interactions;  // the lever's
        std::vector<std::string> uses;          // the wand's
    };
    const Case cases[] = {
        {"standing, empty hand", 0, false, {"interact 8 12 66 side 2"}, {}},
        {"standing, with the wand", 0, true, {"interact 8 12 66 side 2"}, {}},
        {"crouching, with the wand", ControlFlag::Crouch, true, {}, {"use main:testWand on 8 12 65 side 2"}},
        {"crouching, empty hand", ControlFlag::Crouch, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player->inventory[0] = c.wand ? ItemStack(test::testItems().wand) : ItemStack();
        player->controlFlags = c.flags;
        test::playerEvents().clear();
        test::events().clear();
        world->sent.clear();
        player->onRightClick();  // comes straight back, as in a single-player world
        EXPECT_EQ(test::playerEvents(), c.interactions);
        EXPECT_EQ(test::events(), c.uses);
        // The held stack is sent back in every case.
        ASSERT_EQ(sentOfType(Player::MessageType::SlotUpdate).size(), 1u);
        EXPECT_EQ(sentOfType(Player::MessageType::SlotUpdate)[0],
                  serialize(uint32_t(2), uint32_t(0), player->inventory[0]));
    }
}

TEST_F(PlayerUse, TheReachIsEightFromThePlayersOwnEye) {
    struct Case {
        int leverY;
        bool reached;
    };
    // The eye is at y = 8.5: a face at y = 16 lies 7.5 away, at y = 17 8.5 away.
    const Case cases[] = {{16, true}, {17, false}};
    for (const Case& c : cases) {
        put(8, 12, 66, "main:air");
        put(8, 16, 66, "main:air");
        put(8, 17, 66, "main:air");
        put(8, c.leverY, 66, "main:testLever");
        test::playerEvents().clear();
        world->sent.clear();
        player->onRightClick();
        EXPECT_EQ(test::playerEvents().size(), c.reached ? 1u : 0u) << "lever at y " << c.leverY;
        EXPECT_EQ(world->sent.size(), c.reached ? 2u : 1u);  // the request, then the slot
    }

    // A direction of any length is made a unit: reach stays 8.
    const float eyeZ = float(player->position.z);
    for (float length : {0.001f, 1.0f, 1000.0f}) {
        test::playerEvents().clear();
        Bytes use = serialize(uint32_t(0), 8.5f, 8.5f, eyeZ, 0.0f, length, 0.0f);
        player->onMessage(use.data(), use.size());
        EXPECT_TRUE(test::playerEvents().empty()) << length;  // y = 17 is out of reach
    }
    put(8, 16, 66, "main:testLever");
    for (float length : {0.001f, 1000.0f}) {
        test::playerEvents().clear();
        Bytes use = serialize(uint32_t(0), 8.5f, 8.5f, eyeZ, 0.0f, length, 0.0f);
        player->onMessage(use.data(), use.size());
        EXPECT_EQ(test::playerEvents(), (std::vector<std::string>{"interact 8 16 66 side 2"})) << length;
    }
    // An eye point within 1.5 of the player's own is taken; the ray still
    // starts at the player's own eye.
    test::playerEvents().clear();
    Bytes near = serialize(uint32_t(0), 8.5f, 9.9f, eyeZ, 0.0f, 1.0f, 0.0f);
    player->onMessage(near.data(), near.size());
    EXPECT_EQ(test::playerEvents().size(), 1u);
    test::playerEvents().clear();
    Bytes far = serialize(uint32_t(0), 8.5f, 10.1f, eyeZ, 0.0f, 1.0f, 0.0f);
    player->onMessage(far.data(), far.size());
    EXPECT_TRUE(test::playerEvents().empty());
}

class ConnectMachine : public Machine {
public:
    using Machine::Machine;
    void serializeState(Bytes&) override {}
};

TEST_F(PlayerUse, AMachineWindowOpensOnceAndClosesWithAMessage) {
    world->loopback = false;
    auto machine = std::make_shared<ConnectMachine>(*world, 1, 2, 3);
    player->connectController<test::TestController>("main:TestController", machine);
    ASSERT_TRUE(player->controller);
    auto* opened = dynamic_cast<test::TestController*>(player->controller.get());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->machine, machine);
    EXPECT_EQ(test::playerEvents(), (std::vector<std::string>{"connected to a machine"}));
    ASSERT_EQ(world->sent.size(), 1u);
    Bytes expected = serialize(uint32_t(4));
    for (char c : std::string("main:TestController")) expected.push_back(uint8_t(c));
    expected.push_back(0);
    EXPECT_EQ(world->sent[0], expected);

    // A second machine does not replace the open window.
    player->connectController<test::TestController>("main:OtherController", nullptr);
    EXPECT_EQ(player->controller.get(), opened);
    EXPECT_EQ(world->sent.size(), 1u);

    // The open controller is updated first in every update.
    test::playerEvents().clear();
    player->update();
    ASSERT_FALSE(test::playerEvents().empty());
    EXPECT_EQ(test::playerEvents().front(), "controller update");

    player->disconnectController();
    EXPECT_FALSE(player->controller);
    EXPECT_EQ(world->sent.back(), serialize(uint32_t(5)));
    player->disconnectController();
    EXPECT_EQ(world->sent.back(), serialize(uint32_t(5)));
    EXPECT_EQ(sentOfType(Player::MessageType::CloseController).size(), 2u);
}

}  // namespace
