// Chat commands: the exact replies and log lines, the permission bits, and
// what each command changes.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/Format.h"
#include "Core/Log.h"
#include "Core/Settings.h"
#include "Item/BlockItemState.h"
#include "PlayerFixture.h"

namespace {

// All 64 permission bits set, so every permission check passes.
constexpr uint64_t all = ~uint64_t(0);

// Every bit but one.
constexpr uint64_t without(uint64_t bit) { return all & ~bit; }

// Runs each test with the fixture's temporary directory as the working directory, so the client
// log and the settings file that commands write land there.
class PlayerCommands : public test::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
    }
    void TearDown() override {
        // Closes the log that run opened before the working directory is switched back.
        Log::close();
        std::filesystem::current_path(previous);
        PlayerTest::TearDown();
    }

    // Runs the command; the chat lines it wrote, each marked by its colour
    // ("> " echo, "+ " success, "! " error), and the log lines without
    // their "[Kettlebrim] " prefix.
    std::pair<std::vector<std::string>, std::vector<std::string>> run(const std::string& text) {
        // Each run opens the log again and then compares the whole file with one case's lines, so
        // the cases rely on each init leaving no lines from earlier commands.
        Log::init();
        // Clearing first keeps earlier commands' chat lines out of the result.
        player->chatLines.clear();
        player->processCommand(text);
        std::vector<std::string> chat;
        for (const ChatLine& line : player->chatLines) {
            // Any colour other than the three known ones is marked "? ", so an unexpected colour
            // shows as a mismatch instead of passing.
            const char* mark = line.color == Player::cmdEchoColor      ? "> "
                               : line.color == Player::successChatColor ? "+ "
                               : line.color == Player::errorChatColor   ? "! "
                                                                        : "? ";
            chat.push_back(mark + line.text);
        }
        std::vector<std::string> log;
        for (const std::string& line : test::lines(test::readFile("kettlebrim-client.log"))) {
            // rfind at position 0 can only match at the start, so this is a prefix test;
            // substr(13) drops exactly the 13 characters of "[Kettlebrim] ".
            log.push_back(line.rfind("[Kettlebrim] ", 0) == 0 ? line.substr(13) : line);
        }
        return {chat, log};
    }

    // The working directory before SetUp, restored in TearDown.
    std::filesystem::path previous;
};

TEST_F(PlayerCommands, RepliesAndLogLines) {
    Settings scratch;
    // Takes the refusal text from a separate Settings, so the set case below matches whatever
    // message Settings builds instead of a fixed string.
    const std::string refused = scratch.set("viewDistance", "abc");
    ASSERT_FALSE(refused.empty());
    const std::vector<std::string> usage = {"! Syntax: ", "!   /noclip on    Enable noclip mode.",
                                            "!   /noclip off   Disable noclip mode."};
    struct Case {
        uint64_t permissions;
        std::string text;
        std::vector<std::string> chat;  // after the echo
        std::vector<std::string> log;
    };
    // Each case runs with its permission bits and expects the echo "> /text", then these chat
    // lines and exactly these log lines. The tp cases show a coordinate read as its leading
    // integer part: "1.9" gives 1 and "3x" gives 3, while ".5", a letter or a value past the
    // 32-bit int range, such as 2147483648, is refused as not a number. The cases with 0
    // permissions show that a syntax or value error is reported before any permission check.
    const Case cases[] = {
        // tp
        {all, "tp 1.9 -2 3x", {"+ Teleported to (1, -2, 3)"}, {"[INFO] 'alice' teleported to (1, -2, 3)"}},
        {all, "tp -2147483520 0 +5", {"+ Teleported to (-2.14748e+09, 0, 5)"},
         {"[INFO] 'alice' teleported to (-2.14748e+09, 0, 5)"}},
        // single precision rounds these to the last chunks or beyond, where
        // the world has no cells
        {all, "tp -2147483648 0 +5", {"! The coordinates lie outside the world."}, {"[ERROR] tp coords outside the world"}},
        {all, "tp 0 2147483647 0", {"! The coordinates lie outside the world."}, {"[ERROR] tp coords outside the world"}},
        {all, "tp 0 0 2147483600", {"! The coordinates lie outside the world."}, {"[ERROR] tp coords outside the world"}},
        {all, "Tp", {"! Unknown command 'Tp'"}, {"[ERROR] Unknown command `Tp'"}},
        {all, "tp 1 2", {"! tp: Invalid syntax."}, {"[ERROR] tp invalid syntax"}},
        {all, "tp 1 2 3 4", {"! tp: Invalid syntax."}, {"[ERROR] tp invalid syntax"}},
        {all, "tp 2147483648 0 0", {"! The coordinates must be numbers."}, {"[ERROR] tp coords must be numbers"}},
        {all, "tp 0 -2147483649 0", {"! The coordinates must be numbers."}, {"[ERROR] tp coords must be numbers"}},
        {all, "tp 1 2 .5", {"! The coordinates must be numbers."}, {"[ERROR] tp coords must be numbers"}},
        {0, "tp a 2 3", {"! The coordinates must be numbers."}, {"[ERROR] tp coords must be numbers"}},
        {without(UserPermission::ArbitraryTeleport), "tp 1 2 3", {"! You do not have permission to teleport."},
         {"[ERROR] ArbitraryTeleport permission not granted"}},
        // time
        {all, "time 0", {"+ Time of day set to 0:00"}, {"[INFO] Time of day set to 0:00"}},
        {all, "time 6", {"+ Time of day set to 6:00"}, {"[INFO] Time of day set to 6:00"}},
        {all, "time 12h", {"+ Time of day set to 12:00"}, {"[INFO] Time of day set to 12:00"}},
        {all, "time -1", {"! The hour must be positive."}, {"[ERROR] time hour must be positive"}},
        {0, "time -1", {"! The hour must be positive."}, {"[ERROR] time hour must be positive"}},
        {all, "time noon", {"! The hour must be a number."}, {"[ERROR] time must be a number"}},
        {all, "time 99999999999", {"! The hour must be a number."}, {"[ERROR] time must be a number"}},
        {all, "time", {"! time: Invalid syntax."}, {"[ERROR] time invalid syntax"}},
        {without(UserPermission::SetTimeOfDay), "time 5", {"! You do not have permission to change the time."},
         {"[ERROR] SetTimeOfDay permission not granted."}},
        // set
        {all, "set viewDistance 4", {"+ Changed setting 'viewDistance' to '4'."},
         {"[INFO] Changed setting 'viewDistance' to '4'."}},
        {all, "set viewDistance abc", {"! " + refused}, {"[ERROR] " + refused}},
        {all, "set viewDistance", {"! set: Invalid syntax."}, {"[ERROR] set invalid syntax"}},
        {without(UserPermission::ConfigServer), "set viewDistance 4",
         {"! You do not have permission to change settings."}, {"[ERROR] ConfigServer permission not granted."}},
        // giveme
        {all, "giveme test:coal", {"+ You gave yourself a stack of 'Coal' items."}, {}},
        {all, "giveme main:testSand", {"+ You gave yourself a stack of 'Sand' blocks."}, {}},
        {all, "giveme main:nothing", {"! There is no item or block with the name 'main:nothing'."}, {}},
        {all, "giveme main:block", {"! There is no item or block with the name 'main:block'."}, {}},
        {all, "giveme", {"! giveme: Invalid syntax."}, {"[ERROR] giveme invalid syntax"}},
        {without(UserPermission::GiveSelfItems), "giveme test:coal",
         {"! You do not have permission to give yourself items."}, {"[ERROR] GiveSelfItems permission not granted."}},
        // noclip
        {all, "noclip on", {"+ Noclip mode ENABLED."}, {}},
        {all, "noclip off", {"+ Noclip mode DISABLED."}, {}},
        {all, "\tnoclip \t on\n", {"+ Noclip mode ENABLED."}, {}},
        {all, "noclip ON", usage, {"[ERROR] noclip invalid syntax"}},
        {all, "noclip", usage, {"[ERROR] noclip invalid syntax"}},
        {without(UserPermission::Noclip), "noclip on", {"! You do not have permission to use noclip mode."},
         {"[ERROR] Noclip permission not granted."}},
        // no command, and words that try to forge log lines or move the cursor
        {all, "", {}, {}},
        {all, "   ", {}, {}},
        {all, "x\x1b[2J\r\n[Kettlebrim] [INFO] forged", {"! Unknown command 'x\x1b[2J'"},
         {"[ERROR] Unknown command `x\\x1B[2J'"}},
    };
    // Across the cases, "12h" is read as 12 while 99999999999 is refused, the command word is case
    // sensitive ("Tp", "ON"), tabs and a trailing newline around words are skipped, and the
    // command word stops at the carriage return, so the text after it reaches neither chat nor
    // log; the escape byte stays raw in chat but is logged as the four characters \x1B.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        player->permissions = c.permissions;
        // Emptying slot 0 each time keeps the giveme cases from depending on the order they run
        // in.
        player->inventory[0] = ItemStack();
        auto [chat, log] = run(c.text);
        std::vector<std::string> expectedChat = {"> /" + c.text};
        expectedChat.insert(expectedChat.end(), c.chat.begin(), c.chat.end());
        EXPECT_EQ(chat, expectedChat);
        EXPECT_EQ(log, c.log);
    }
}

// Velocity and yaw start at values other than zero so the test can show tp leaves them alone.
TEST_F(PlayerCommands, TeleportMovesAndAsksTheClientToResync) {
    player->velocity = {0.5f, 0, 0};
    player->yaw = 1;
    world->sent.clear();
    run("tp 10 -20 70");
    EXPECT_EQ(player->position, glm::dvec3(10, -20, 70));
    EXPECT_EQ(player->velocity, glm::vec3(0.5f, 0, 0));
    EXPECT_EQ(player->yaw, 1.0f);
    // The server side sets ResyncPending, and the one state message carries the new position with
    // that flag as its only control flag.
    EXPECT_TRUE(player->controlFlags & ControlFlag::ResyncPending);
    std::vector<Bytes> states = sentOfType(Player::MessageType::State);
    ASSERT_EQ(states.size(), 1u);
    auto state = Player::decodeStateMessage(states[0].data(), states[0].size());
    ASSERT_TRUE(state);
    EXPECT_EQ(state->position, glm::dvec3(10, -20, 70));
    EXPECT_EQ(state->controlFlags, ControlFlag::ResyncPending);

    // A refused teleport changes nothing.
    world->sent.clear();
    player->permissions = 0;
    run("tp 1 1 1");
    EXPECT_EQ(player->position, glm::dvec3(10, -20, 70));
    EXPECT_TRUE(world->sent.empty());
}

// Each case starts from time 1, so a result cannot carry over; the refused case at the end expects
// 1 to remain.
TEST_F(PlayerCommands, TimeSetsHoursFrom1800WithoutReducingThem) {
    struct Case {
        const char* hour;
        int32_t time;
    };
    // Each expected value is (hour + 18) * 3600 in 32-bit arithmetic: 5 gives 23 * 3600 = 82800,
    // and 596506 gives 596524 * 3600 = 2147486400, which wraps to 2147486400 - 4294967296 =
    // -2147480896.
    const Case cases[] = {
        {"0", 64800},
        {"5", 82800},
        {"6", 86400},  // not reduced: the tick brings it back into the day
        {"596505", 2147482800},
        {"596506", -2147480896},  // wraps around in 32 bits
        {"2147483647", int32_t(uint32_t(2147483647u + 18u) * 3600u)},
    };
    for (const Case& c : cases) {
        world->setTimeOfDay(1);
        run(std::string("time ") + c.hour);
        EXPECT_EQ(world->getTimeOfDay(), c.time) << c.hour;
    }
    world->setTimeOfDay(1);
    player->permissions = without(UserPermission::SetTimeOfDay);
    run("time 3");
    EXPECT_EQ(world->getTimeOfDay(), 1);
}

TEST_F(PlayerCommands, SetRewritesTheConfigurationFileEvenWhenRefused) {
    const std::filesystem::path file = Settings::fileName();
    run("set viewDistance 4");
    EXPECT_EQ(settings.viewDistance, 4);
    // The file holds the whole of settings.fileText(), checked to include the changed line.
    EXPECT_EQ(test::readFile(file), settings.fileText());
    EXPECT_NE(test::readFile(file).find("viewDistance=4"), std::string::npos);

    std::filesystem::remove(file);
    // A refused value still rewrites the file: it was removed and comes back, with viewDistance
    // still 4.
    run("set viewDistance abc");
    EXPECT_EQ(settings.viewDistance, 4);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(test::readFile(file), settings.fileText());

    std::filesystem::remove(file);
    player->permissions = without(UserPermission::ConfigServer);
    run("set viewDistance 6");
    // Without the ConfigServer permission the file is not written at all.
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(settings.viewDistance, 4);
}

// The kept box around the player is computed from the distance at every update.
TEST_F(PlayerCommands, SetRefusesViewDistancesOutsideOneToSixtyFour) {
    // Both ends of the 32-bit range, 0 and 65 are each refused with a message built from the raw
    // text, and viewDistance keeps its value of 2.
    for (const char* value : {"-2147483648", "2147483647", "0", "65"}) {
        auto [chat, log] = run(std::string("set viewDistance ") + value);
        const std::string error =
            formatString("Invalid value for `viewDistance`: $+: not between 1 and 64", value);
        EXPECT_EQ(chat.back(), "! " + error);
        EXPECT_EQ(settings.viewDistance, 2);
        // An update after each refusal computes the kept box from the distance still in range.
        player->update();
    }
    // 64 is the highest value accepted.
    run("set viewDistance 64");
    EXPECT_EQ(settings.viewDistance, 64);
}

TEST_F(PlayerCommands, GivemeFillsTheFirstFreeSlotAndSendsIt) {
    world->loopback = false;
    // Slot 0 is taken, so the coal goes to slot 1, the first free one, and its slot update names
    // slot 1.
    player->inventory[0] = test::iron(1);
    run("giveme test:coal");
    EXPECT_EQ(player->inventory[1], test::coal(test::testItems().coal.getMaxStackSize()));
    EXPECT_EQ(world->sent.back(), serialize(uint32_t(2), uint32_t(1), player->inventory[1]));

    run("giveme main:testSand");
    // Sand given as a block comes as a stack of 256.
    ASSERT_EQ(player->inventory[2].getCount(), 256);
    EXPECT_EQ(player->inventory[2], test::playerTestContent().sand.toItemStack(256));
    EXPECT_EQ(world->sent.back(), serialize(uint32_t(2), uint32_t(2), player->inventory[2]));

    // Neither item nor block: the empty slot is sent all the same.
    world->sent.clear();
    run("giveme main:nothing");
    EXPECT_TRUE(player->inventory[3].isEmpty());
    ASSERT_EQ(world->sent.size(), 1u);
    EXPECT_EQ(world->sent[0], serialize(uint32_t(2), uint32_t(3), ItemStack()));

    // A full inventory: a reply, nothing sent, nothing logged.
    for (ItemStack& stack : player->inventory) {
        if (stack.isEmpty()) stack = test::iron(1);
    }
    world->sent.clear();
    // With every slot filled by one iron, giveme only replies with an error.
    auto [chat, log] = run("giveme test:coal");
    EXPECT_EQ(chat.back(), "! You do not have a free slot in your inventory.");
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(world->sent.empty());
}

TEST_F(PlayerCommands, NoclipSwitchesTheMode) {
    run("noclip on");
    EXPECT_TRUE(player->noclip);
    // An argument other than on or off leaves the mode as it was.
    run("noclip maybe");
    EXPECT_TRUE(player->noclip);
    run("noclip off");
    EXPECT_FALSE(player->noclip);
    // Without the Noclip permission, "noclip on" leaves the mode off.
    player->permissions = without(UserPermission::Noclip);
    run("noclip on");
    EXPECT_FALSE(player->noclip);
}

}  // namespace
