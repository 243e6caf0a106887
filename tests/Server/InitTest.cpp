// The set-up mode ("--init") driven through a pseudo-terminal, as a person
// at the console would.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <sstream>

#include <gtest/gtest.h>

#include "Core/Serial.h"
#include "Net/ServerInit.h"
#include "Net/UserDB.h"
#include "ChildProcess.h"
#include "FileOpsRecorder.h"
#include "NetTestSupport.h"
#include "ServerProcess.h"
#include "TestSupport.h"

namespace {

// The server run with "--init" on a terminal of its own.
class InitSession {
public:
    // forkpty gives the child a new pseudo-terminal as its console, and the parent keeps the
    // master side in terminal. The child moves into dir, so the server creates "server/" there; it
    // exits with 127 if chdir or exec fails.
    explicit InitSession(const std::filesystem::path& dir) {
        pid = forkpty(&terminal, nullptr, nullptr, nullptr);
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            execl(KB_SERVER_BINARY, KB_SERVER_BINARY, "--init", nullptr);
            _exit(127);
        }
    }
    ~InitSession() {
        // SIGKILL only matters if the child is still running; finish sets pid to -1 first.
        test::endChild(pid, SIGKILL, test::endGrace);
        if (terminal >= 0) close(terminal);
    }

    // Reads until the output holds `text` (bounded); whether it came.
    bool expect(const std::string& text) {
        // The overall bound is 30 s, and each readSome may also wait up to 30 s.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The search starts at consumed, so text matched earlier does not count again. The second
        // "Enter the password: " needs a new prompt.
        while (output.find(text, consumed) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end || !readSome()) return false;
        }
        // Moves past the end of the match, not only to its start.
        consumed = output.find(text, consumed) + text.size();
        return true;
    }
    void type(const std::string& line) {
        // "\r" is what Enter sends on a terminal; the terminal's line handling normally turns it
        // into a newline for the program.
        std::string bytes = line + "\r";
        EXPECT_EQ(write(terminal, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    int finish() {
        // Drains output until poll times out or read returns nothing or fails, which happens once
        // the child has closed its side.
        while (readSome()) {
        }
        // Its output has ended, so it is ending; one still running after the
        // grace is killed, and its -1 fails the caller's check.
        const test::ChildEnd end = test::endChild(pid, 0, test::endGrace);
        pid = -1;
        // Any end other than a normal exit becomes -1.
        return end.status && WIFEXITED(*end.status) ? WEXITSTATUS(*end.status) : -1;
    }
    const std::string& all() const { return output; }

private:
    bool readSome() {
        pollfd entry{terminal, POLLIN, 0};
        if (poll(&entry, 1, 30000) <= 0) return false;
        char buffer[1024];
        ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n <= 0) return false;
        output.append(buffer, size_t(n));
        return true;
    }

    int terminal = -1;
    pid_t pid = -1;
    std::string output;
    // Offset in output just after the last text that expect matched.
    size_t consumed = 0;
};

TEST(ServerInit, CreatesTheWorldAndTheAdministratorThroughATerminal) {
    test::TempDir dir;
    InitSession init(dir.path());
    ASSERT_TRUE(init.expect("Welcome to the interactive server initialization tool."));
    ASSERT_TRUE(init.expect("Enter the world seed to use (leave empty to auto-generate): "));
    init.type("abc");
    ASSERT_TRUE(init.expect("Please enter a number (or leave empty)"));
    // Leading spaces and trailing letters are accepted, giving seed 42, as
    // SeedsAreReadLikeUnsignedDecimalNumbers also shows.
    init.type("  42abc");
    ASSERT_TRUE(init.expect("World created."));
    ASSERT_TRUE(init.expect("Enter a user name for the admin: "));
    init.type("");
    ASSERT_TRUE(init.expect("The username cannot be empty!"));
    init.type("bad name");
    ASSERT_TRUE(init.expect("This username contains illegal characters!"));
    // Nothing is created for a name that is refused.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "server/users"));
    init.type("admin");
    ASSERT_TRUE(init.expect("Enter the password: "));
    init.type("secret");
    ASSERT_TRUE(init.expect("Re-type password: "));
    init.type("secreT");
    ASSERT_TRUE(init.expect("Passwords did not match."));
    // After a mismatch, the dialogue asks for the user name again, so "admin" is typed again.
    init.type("admin");
    ASSERT_TRUE(init.expect("Enter the password: "));
    init.type("secret");
    ASSERT_TRUE(init.expect("Re-type password: "));
    init.type("secret");
    ASSERT_TRUE(init.expect("User database created."));
    ASSERT_TRUE(init.expect("Server init tasks completed."));
    EXPECT_EQ(init.finish(), 0);
    // Typed passwords are masked.
    EXPECT_EQ(init.all().find("secret"), std::string::npos);

    const std::string world = test::readFile(dir.path() / "server/world/kettlebrim.dat");
    ASSERT_EQ(world.size(), 12u);
    EXPECT_EQ(world, std::string("\x2a\0\0\0\0\0\0\0\0\0\0\0", 12));
    const std::string record = test::readFile(dir.path() / "server/users/admin.usr");
    ASSERT_EQ(record.size(), 312u);
    EXPECT_EQ(record.substr(0, 8), std::string(8, '\xff'));
    EXPECT_EQ(record[304], 0);
    struct stat users {}, file {};
    ASSERT_EQ(stat((dir.path() / "server/users").c_str(), &users), 0);
    ASSERT_EQ(stat((dir.path() / "server/users/admin.usr").c_str(), &file), 0);
    EXPECT_EQ(users.st_mode & 0777, 0700u);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    UserDB db((dir.path() / "server/users").string());
    UserDB::User user;
    UserDB::SessionID session;
    // Opening the user directory and logging in with the typed password shows the stored record
    // matches that password.
    EXPECT_EQ(db.startSession("admin", "secret", user, session), UserDB::LoginResult::Ok);

    // A second run finds both and only says so.
    InitSession again(dir.path());
    EXPECT_TRUE(again.expect("The world already exists."));
    EXPECT_TRUE(again.expect("The user database already exists."));
    EXPECT_TRUE(again.expect("Server init tasks completed."));
    EXPECT_EQ(again.finish(), 0);
}

TEST(ServerInit, EndedInputStopsTheDialogueWithAnError) {
    test::TempDir dir;
    // No input is given, so stdin ends at the first prompt; the run exits with 1 and writes no
    // world file.
    test::ProcessResult result = test::runProgram(KB_SERVER_BINARY, {"--init"}, dir.path());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("The input ended before the set-up was complete."), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "server/world/kettlebrim.dat"));
}

TEST(ServerInit, APipedSetUpMakesTheWorldAndAnAdministratorWhoCanLogIn) {
    test::TempDir dir;
    test::ProcessResult init =
        test::runProgram(KB_SERVER_BINARY, {"--init"}, dir.path(), "42\nadmin\nsecret\nsecret\n");
    EXPECT_EQ(init.exitCode, 0) << init.out;
    EXPECT_NE(init.out.find("User database created."), std::string::npos) << init.out;
    // Seed 42, as in the terminal run, gives the same 12-byte world file.
    EXPECT_EQ(test::readFile(dir.path() / "server/world/kettlebrim.dat"), std::string("\x2a\0\0\0\0\0\0\0\0\0\0\0", 12));

    ServerProcess server(dir.path());
    server.configure("viewDistance=2");
    ASSERT_TRUE(server.start());
    LoginResult result;
    auto admin = test::logInAs("admin", "secret", result);
    ASSERT_TRUE(admin);
    EXPECT_EQ(result.status, LoginResult::Status::LoggedIn);
    admin->logout();
    EXPECT_TRUE(admin->waitFor([](const auto& r) { return r.disconnected; }, 10));
    admin.reset();
    EXPECT_EQ(server.stop(), 0);
}

TEST(ServerInit, ASetUpThatFailsLeavesTheDirectoryAsItWas) {
    struct Case {
        const char* input;
        const char* said;
    };
    // Input ending at the passwords or after passwords that differ, both
    // after the world was written; input that ends at once.
    const Case cases[] = {
        {"42\nadmin\n", "What this set-up had written was removed again; the directory is as it was."},
        {"7\nadmin\nsecret\nother\n", "What this set-up had written was removed again; the directory is as it was."},
        {"", "Nothing was written."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        test::TempDir dir;
        test::ProcessResult init = test::runProgram(KB_SERVER_BINARY, {"--init"}, dir.path(), c.input);
        EXPECT_EQ(init.exitCode, 1);
        EXPECT_NE(init.out.find(c.said), std::string::npos) << init.out;
        // Every failing case leaves no "server" directory at all, even where the world file had
        // been written.
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "server")) << init.out;
    }
    // A world that was there stays; only what the run made goes.
    test::TempDir dir;
    ServerProcess(dir.path()).writeWorld(5);
    // With a world already present, the first line answers the name prompt. Input then ends at the
    // password, so nothing new is written and the existing world stays.
    test::ProcessResult init = test::runProgram(KB_SERVER_BINARY, {"--init"}, dir.path(), "admin\n");
    EXPECT_EQ(init.exitCode, 1);
    EXPECT_NE(init.out.find("Nothing was written."), std::string::npos) << init.out;
    EXPECT_EQ(test::readFile(dir.path() / "server/world/kettlebrim.dat").size(), 12u);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "server/users"));
}

TEST(ServerInit, SeedsAreReadLikeUnsignedDecimalNumbers) {
    struct Case {
        const char* line;
        std::optional<uint64_t> seed;
    };
    for (const Case& c : {Case{"42", 42}, Case{"  42abc", 42}, Case{"-1", UINT64_MAX}, Case{"+7", 7},
                          Case{"18446744073709551615", UINT64_MAX}, Case{"18446744073709551616", std::nullopt},
                          Case{"abc", std::nullopt}, Case{"  ", std::nullopt}, Case{"-", std::nullopt},
                          Case{"0x10", 0}}) {
        // "-1" wraps to UINT64_MAX and "+7" is 7. 2^64 is out of range and gives nothing. "0x10"
        // stops at the x and gives 0, and a lone "-" or blanks give nothing.
        EXPECT_EQ(parseSeed(c.line), c.seed) << c.line;
    }
}

// The world file renamed into place, only its directory's sync failing: the
// set-up stops, and the file, being there, is removed with the rest.
TEST(ServerInit, AWorldFileInPlaceButNotDurableIsRemovedWithTheRest) {
    test::TempDir dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    // serverInit runs in this process, so the working directory and std::cin/std::cout are swapped
    // here and restored afterwards.
    std::filesystem::current_path(dir.path());
    std::istringstream input("42\n");
    std::ostringstream output;
    std::streambuf* const previousIn = std::cin.rdbuf(input.rdbuf());
    std::streambuf* const previousOut = std::cout.rdbuf(output.rdbuf());
    std::atomic<int> worldSyncs{0};
    bool finished = true;
    {
        // The injector exists only for the serverInit call and ends with this scope.
        test::FaultyFileOps failing([&](test::FaultyFileOps::Call call, const std::string& path) {
            // Only the first fsync of "server/world" fails with EIO. Later syncs succeed, so the
            // removal of what was written can still complete.
            return call == test::FaultyFileOps::Call::Fsync && path == "server/world" && worldSyncs++ == 0 ? EIO : 0;
        });
        finished = serverInit();
    }
    // Restored before any check, so later output goes to the real console.
    std::cin.rdbuf(previousIn);
    std::cout.rdbuf(previousOut);
    std::filesystem::current_path(previous);
    EXPECT_FALSE(finished);
    const std::string said = output.str();
    EXPECT_NE(said.find("Could not write the world file: 'server/world/kettlebrim.dat' holds the new content, but a "
                        "power cut may undo it"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("What this set-up had written was removed again; the directory is as it was."),
              std::string::npos)
        << said;
    // The world file was renamed into place, yet the whole "server" directory is gone.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "server")) << said;
}

}  // namespace
