// The player's state bytes, the state message, its inventory and chat lines.
#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "PlayerFixture.h"

namespace {

using PlayerState = test::PlayerTest;

// Infinity for the position fields in the state cases below.
constexpr double inf = std::numeric_limits<double>::infinity();

// Builds the 48-byte motion header: three doubles for the position (24 bytes), then velocity, yaw
// and pitch as five floats (20 bytes), then a 4-byte word that no reading case checks.
Bytes motionBytes(glm::dvec3 p, glm::vec3 v, float yaw, float pitch) {
    return serialize(p.x, p.y, p.z, v.x, v.y, v.z, yaw, pitch, uint32_t(0xDEADBEEF));
}

// Appends the slot count, then min(max(slots, 0), 60) stacks with coal(7) in slot 3, then the
// name. With 0x7FFFFFFF only 60 stacks follow, and with -1 none do.
Bytes stateBytes(int32_t slots, const std::string& name, glm::dvec3 p = {1.5, -2.25, 70}) {
    Bytes bytes = motionBytes(p, {0.1f, 0.2f, -0.3f}, 1.25f, -0.5f);
    serializeInto(bytes, slots);
    // A huge count is followed by only a few slots.
    for (int i = 0; i < std::clamp(slots, 0, 60); ++i) serializeInto(bytes, i == 3 ? test::coal(7) : ItemStack());
    serializeInto(bytes, name);
    return bytes;
}

// A fresh player serializes its starting position (0, 0, 5.5), zeroed motion, 50 empty slots and
// its name. That totals 48 + 4 + 50 + 3 + 1 = 106 bytes.
TEST_F(PlayerState, StateBytesHoldTheHeaderFiftySlotsAndTheName) {
    Player fresh(*world, "main:player", 5, "bob");
    Bytes bytes;
    fresh.serializeState(bytes);
    // 48-byte header, the slot count, one zero byte per empty slot, the name.
    ASSERT_EQ(bytes.size(), 48u + 4 + 50 + 3 + 1);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 48),
              serialize(0.0, 0.0, 5.5, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, uint32_t(0)));
    EXPECT_EQ(Bytes(bytes.begin() + 48, bytes.begin() + 52), serialize(uint32_t(50)));
    // The name's three characters sit just before the final NUL byte.
    EXPECT_EQ(std::string(bytes.end() - 4, bytes.end() - 1), "bob");
    EXPECT_EQ(bytes.back(), 0);

    // A round trip keeps motion, slots and name.
    player->inventory[49] = test::iron(12);
    player->velocity = {0.25f, 0, -1};
    player->yaw = 2;
    Bytes full;
    player->serializeState(full);
    // The copy starts with an empty name, so reading "alice" afterwards proves the name came from
    // the fixture's player through the bytes.
    Player copy(*world, "main:player", 6, "");
    // deserializeState answers with the count of bytes it consumed, and the whole buffer is
    // consumed here.
    EXPECT_EQ(copy.deserializeState(full.data(), full.size()), full.size());
    EXPECT_EQ(copy.position, player->position);
    EXPECT_EQ(copy.velocity, player->velocity);
    EXPECT_EQ(copy.yaw, 2.0f);
    EXPECT_EQ(copy.inventory[49], test::iron(12));
    EXPECT_EQ(copy.name, "alice");
}

// Each case states the return value, whether the header's motion was applied, and whether slots
// and name were applied. Motion is kept even when the later parts fail, unless a position number
// is not finite.
TEST_F(PlayerState, StateBytesOfEveryShapeAreReadOrRefused) {
    const Bytes good = stateBytes(50, "carol");
    struct Case {
        const char* what;
        Bytes bytes;
        uint64_t result;
        bool motionTaken;
        bool restTaken;
    };
    const Bytes truncatedName(good.begin(), good.end() - 1);  // the name's NUL is missing
    Bytes extra = good;
    extra.push_back(0x77);
    // A result of 0 means refused. Trailing bytes are ignored, and the count returned stops at the
    // name's NUL.
    const Case cases[] = {
        {"47 bytes", Bytes(good.begin(), good.begin() + 47), 0, false, false},
        {"exactly the header", Bytes(good.begin(), good.begin() + 48), 0, true, false},
        {"header and slot count only", Bytes(good.begin(), good.begin() + 52), 0, true, false},
        {"complete", good, good.size(), true, true},
        {"one byte more", extra, good.size(), true, true},
        {"name without its NUL", truncatedName, 0, true, false},
        {"49 slots", stateBytes(49, "carol"), 0, true, false},
        {"51 slots", stateBytes(51, "carol"), 0, true, false},
        {"negative slot count", stateBytes(-1, "carol"), 0, true, false},
        {"slot count far beyond the bytes", stateBytes(0x7FFFFFFF, "carol"), 0, true, false},
        {"NaN position", stateBytes(50, "carol", {std::nan(""), 0, 0}), 0, false, false},
        {"infinite position", stateBytes(50, "carol", {0, inf, 0}), 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Slot 0 holds iron and the name is "before", so any partial write of the inventory or
        // name would show.
        Player target(*world, "main:player", 7, "before");
        target.inventory[0] = test::iron(1);
        EXPECT_EQ(target.deserializeState(c.bytes.data(), c.bytes.size()), c.result);
        // Only the header's position (1.5, -2.25, 70) marks motion as taken. Otherwise the
        // constructor's (0, 0, 5.5) remains.
        EXPECT_EQ(target.position == glm::dvec3(1.5, -2.25, 70), c.motionTaken);
        if (c.motionTaken) {
            EXPECT_EQ(target.velocity, glm::vec3(0.1f, 0.2f, -0.3f));
            EXPECT_EQ(target.yaw, 1.25f);
            EXPECT_EQ(target.pitch, -0.5f);
        } else {
            EXPECT_EQ(target.position, glm::dvec3(0, 0, 5.5));
        }
        EXPECT_EQ(target.name, c.restTaken ? "carol" : "before");
        EXPECT_EQ(target.inventory[3], c.restTaken ? test::coal(7) : ItemStack());
        EXPECT_EQ(target.inventory[0], c.restTaken ? ItemStack() : test::iron(1));
    }
}

// The message layout is the type 3 in bytes 0–4, the 48-byte header in 8–56 and the control flags
// in 56–60.
TEST_F(PlayerState, TheStateMessageIsSixtyFourBytesAndRefusesNonFiniteNumbers) {
    player->position = {1, 2, 3};
    player->velocity = {0.5f, -0.5f, 0};
    player->yaw = 0.75f;
    player->pitch = -0.25f;
    player->controlFlags = ControlFlag::Forward | ControlFlag::ResyncPending;
    Bytes message = player->encodeStateMessage();
    ASSERT_EQ(message.size(), 64u);
    Bytes header;
    player->serializeState(header);
    header.resize(48);
    EXPECT_EQ(Bytes(message.begin(), message.begin() + 4), serialize(uint32_t(3)));
    EXPECT_EQ(Bytes(message.begin() + 8, message.begin() + 56), header);
    // Forward | ResyncPending encodes as 0x84 in this test.
    EXPECT_EQ(Bytes(message.begin() + 56, message.begin() + 60), serialize(uint32_t(0x84)));

    auto decoded = Player::decodeStateMessage(message.data(), message.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->position, glm::dvec3(1, 2, 3));
    EXPECT_EQ(decoded->velocity, glm::vec3(0.5f, -0.5f, 0));
    EXPECT_EQ(decoded->yaw, 0.75f);
    EXPECT_EQ(decoded->pitch, -0.25f);
    EXPECT_EQ(decoded->controlFlags, 0x84u);

    // Only exactly 64 bytes decode, so 63 and 65 are both refused.
    EXPECT_FALSE(Player::decodeStateMessage(message.data(), 63));
    Bytes longer = message;
    longer.push_back(0);
    EXPECT_FALSE(Player::decodeStateMessage(longer.data(), longer.size()));
    // Offsets 8, 16 and 24 are the position doubles and get NaN. Offsets 32 to 48 are the
    // velocity, yaw and pitch floats and get infinity. Each one alone makes decoding fail.
    for (size_t offset : {8u, 16u, 24u, 32u, 36u, 40u, 44u, 48u}) {
        Bytes bad = message;
        if (offset < 32) {
            Bytes value = serialize(std::nan(""));
            std::copy(value.begin(), value.end(), bad.begin() + offset);
        } else {
            Bytes value = serialize(std::numeric_limits<float>::infinity());
            std::copy(value.begin(), value.end(), bad.begin() + offset);
        }
        EXPECT_FALSE(Player::decodeStateMessage(bad.data(), bad.size())) << "offset " << offset;
    }
}

// The world records outgoing messages in sent, which is checked below.
TEST_F(PlayerState, SlotWritesReachTheOtherSideAndOutOfRangeSlotsAreNotTouched) {
    world->loopback = false;
    player->setStackInSlot(4, test::coal(3));
    EXPECT_EQ(player->inventory[4], test::coal(3));
    ASSERT_EQ(world->sent.size(), 1u);
    // A slot message is the type 2, the slot index and the stack.
    EXPECT_EQ(world->sent[0], serialize(uint32_t(2), uint32_t(4), test::coal(3)));
    // 4 type + 4 slot + "test:coal" NUL count-1 + one state byte.
    EXPECT_EQ(world->sent[0].size(), 4u + 4 + 10 + 1 + 1);

    // Valid slots are 0 to 49. Slots 50 and -1 send nothing, read back as empty, and are not
    // allowed.
    player->setStackInSlot(50, test::coal(1));
    player->setStackInSlot(-1, test::coal(1));
    EXPECT_EQ(world->sent.size(), 1u);
    EXPECT_EQ(player->getStackInSlot(50), ItemStack());
    EXPECT_EQ(player->getStackInSlot(-1), ItemStack());
    EXPECT_FALSE(player->isAllowedStackInSlot(50, test::coal(1)));

    // Inserting tells the other side about every slot it writes.
    ItemStack more = test::coal(5);
    // The five coal merge into the coal already in slot 4 (3 + 5 = 8), and that slot's new stack
    // is sent.
    player->insertStack(more);
    EXPECT_EQ(player->inventory[4], test::coal(8));
    EXPECT_EQ(world->sent.back(), serialize(uint32_t(2), uint32_t(4), test::coal(8)));
}

TEST_F(PlayerState, ChatKeepsTheNewestFifteenLines) {
    std::vector<std::string> forwarded;
    player->sendChatToClient = [&](const std::string& text, const glm::vec3&) { forwarded.push_back(text); };
    // Sixteen lines are written into a history of fifteen, so line "1" is dropped while every line
    // is still forwarded to the client callback.
    for (int i = 1; i <= 16; ++i) player->writeChat(std::to_string(i), Player::successChatColor);
    ASSERT_EQ(player->chatLines.size(), 15u);
    EXPECT_EQ(player->chatLines.front().text, "2");
    EXPECT_EQ(player->chatLines.back().text, "16");
    EXPECT_EQ(player->chatLines.back().color, Player::successChatColor);
    EXPECT_EQ(forwarded.size(), 16u);
}

}  // namespace
