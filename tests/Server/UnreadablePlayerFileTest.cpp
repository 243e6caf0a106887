// A log-in whose player file cannot be read now is refused with a code the
// client shows; the server runs on and serves the players already in, and
// once the file can be read again the player comes back as it was saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "Net/ClientConnection.h"
#include "NetTestSupport.h"
#include "ServerProcess.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool containsBytes(const Bytes& bytes, const std::string& part) {
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

class UnreadablePlayerFile : public test::InTempDir {
protected:
    void SetUp() override {
        test::InTempDir::SetUp();
        server.configure("viewDistance=2");
        server.writeWorld(7);
        server.addUser("alice", "pw-alice", true);
        server.addUser("bob", "pw-bob", false);
    }
    fs::path world() const { return serverDir.path() / "server/world"; }
    // The player file as it lies on disk (plain or compressed).
    fs::path aliceFile() const {
        const fs::path plain = world() / "players/alice.dat";
        return fs::exists(plain) ? plain : fs::path(plain.string() + ".gz");
    }
    // Logs out and waits until a save has written the player's last state
    // and the save has ended: nothing of it is left staged in memory.
    void logOutAndWaitForTheSave(HeadlessClient& client) {
        const fs::path plan = world() / "plan.dat";
        client.logout();
        const std::string log = server.log();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (occurrences(server.log(), "User 'alice' logged out.") == occurrences(log, "User 'alice' logged out.") &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Saves start at least 2 s apart: two intervals take in the one that
        // holds the staged state, whatever was running at the log-out.
        std::this_thread::sleep_for(std::chrono::milliseconds(5000));
        while (fs::exists(plan) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(fs::exists(aliceFile()));
    }

    test::TempDir serverDir;
    ServerProcess server{serverDir.path()};
};

struct Fault {
    const char* name;
    std::function<void(const fs::path& world)> make;
    std::function<void(const fs::path& world)> undo;
};

TEST_F(UnreadablePlayerFile, TheLogInIsRefusedTheServerRunsOnAndThePlayerComesBackOnceItCanBeRead) {
    ASSERT_TRUE(server.start());
    LoginResult result;
    // Alice leaves with dirt in her inventory at a place of her own.
    {
        auto alice = test::logInAs("alice", "pw-alice", result);
        ASSERT_TRUE(alice);
        alice->sendChat("/giveme main:dirt");
        alice->sendChat("/tp 100 200 90");
        ASSERT_TRUE(alice->waitFor([](const auto& r) { return !r.resyncs.empty(); }, 10));
        logOutAndWaitForTheSave(*alice);
    }
    auto bob = test::logInAs("bob", "pw-bob", result);
    ASSERT_TRUE(bob);

    const fs::path away = serverDir.path() / "away";
    fs::path movedFile;  // the player file as it lay before the fault
    const Fault faults[] = {
        {"a directory where the player file is",
         [&](const fs::path& w) {
             movedFile = aliceFile();
             fs::rename(movedFile, away);
             fs::create_directory(w / "players/alice.dat");
             fs::create_directory(w / "players/alice.dat.gz");
         },
         [&](const fs::path& w) {
             fs::remove(w / "players/alice.dat");
             fs::remove(w / "players/alice.dat.gz");
             fs::rename(away, movedFile);
         }},
        {"the world folder moved away", [&](const fs::path& w) { fs::rename(w, away); },
         [&](const fs::path& w) { fs::rename(away, w); }},
        {"the world folder replaced by an empty one",
         [&](const fs::path& w) {
             fs::rename(w, away);
             fs::create_directory(w);
         },
         [&](const fs::path& w) {
             fs::remove_all(w);
             fs::rename(away, w);
         }},
    };
    int round = 0;
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        ++round;
        const std::string logBefore = server.log();
        fault.make(world());

        auto refused = test::logInAs("alice", "pw-alice", result);
        EXPECT_FALSE(refused);
        EXPECT_EQ(result.status, LoginResult::Status::Refused);
        EXPECT_EQ(result.code, Protocol::ReplyCode::LoginFailed);
        refused.reset();

        // The server runs on, and the player already in plays on.
        const std::string line = "still here " + std::to_string(round);
        bob->sendChat(line);
        EXPECT_TRUE(bob->waitFor([&](const auto& r) { return contains(r.chat, "<bob> " + line); }, 10));
        const std::string log = server.log();
        EXPECT_EQ(occurrences(log, "User 'alice' logged in."), occurrences(logBefore, "User 'alice' logged in."));
        EXPECT_GT(occurrences(log, "User 'alice' cannot log in now"),
                  occurrences(logBefore, "User 'alice' cannot log in now"));

        fault.undo(world());
        auto alice = test::logInAs("alice", "pw-alice", result);
        ASSERT_TRUE(alice) << result.message;
        PlayerStateMessage saved;
        ASSERT_NE(deserialize(alice->loginState().data(), 24, saved.position.x, saved.position.y, saved.position.z),
                  0u);
        EXPECT_NEAR(saved.position.x, 100, 1.0);
        EXPECT_NEAR(saved.position.y, 200, 1.0);
        EXPECT_TRUE(containsBytes(alice->loginState(), std::string("main:dirt") + '\0')) << "the inventory is lost";
        logOutAndWaitForTheSave(*alice);
    }
    bob->logout();
    EXPECT_EQ(server.stop(), 0);
}

}  // namespace
