#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Net/ClientConnection.h"
#include "NetTestSupport.h"
#include "PidsCgroup.h"
#include "Server/ServerProgram.h"
#include "ServerProcess.h"
#include "TestSupport.h"

TEST(ServerProgram, CommandLineTextJoinsArgumentsAndSkipsLeadingBlanks) {
    struct Case {
        std::vector<const char*> argv;
        const char* text;
    };
    for (const Case& c : {Case{{"server"}, ""}, Case{{"server", "--init"}, "--init"},
                          Case{{"server", "--init", "now"}, "--init now"}, Case{{"server", "--init", ""}, "--init "},
                          Case{{"server", "  \t--init"}, "--init"}, Case{{"server", "", "x"}, "x"}}) {
        EXPECT_EQ(commandLineText(int(c.argv.size()), c.argv.data()), c.text);
    }
}

TEST(ServerProgram, UnknownCommandsAreRefused) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--bogus"}, {"--INIT"}, {"--init", "now"},
                                          {"-init"}, {"--init", ""}}) {
        test::TempDir dir;
        test::ProcessResult result = test::runProgram(KB_SERVER_BINARY, args, dir.path());
        std::string text = args[0];
        for (size_t i = 1; i < args.size(); ++i) text += " " + args[i];
        EXPECT_EQ(result.exitCode, 1) << text;
        EXPECT_EQ(result.err, "kettlebrim-server: unknown command '" + text + "'\n");
        EXPECT_EQ(test::readFile(dir.path() / "kettlebrim-server.log").find("unknown command"), std::string::npos);
    }
}

TEST(ServerProgram, FirstStartLogsVersionAndWritesConfiguration) {
    test::TempDir dir;
    test::ProcessResult result = test::runProgram(KB_SERVER_BINARY, {"--bogus"}, dir.path());
    auto log = test::lines(test::readFile(dir.path() / "kettlebrim-server.log"));
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "[Kettlebrim] [INFO] Build version: 0.0.0");
    EXPECT_EQ(log[1], "[Kettlebrim] [ERROR] Could not read settings file (it might not yet exist).");
    EXPECT_EQ(test::lines(result.out)[0], log[0]);
    auto conf = test::lines(test::readFile(dir.path() / "kettlebrim-server.conf"));
    ASSERT_EQ(conf.size(), 27u);
    EXPECT_EQ(conf[3], "viewDistance=8");
    EXPECT_EQ(conf[14], "numAsyncThreads=auto");
    EXPECT_EQ(conf[20], "maxCachedChunksK=60");
    EXPECT_EQ(conf[23], "allowRegisterRequests=no");
    EXPECT_EQ(conf[26], "autoApproveRegisterRequests=no");
}

TEST(ServerProgram, InterruptEndsTheServerLoopWithExitCodeZero) {
    test::TempDir dir;
    pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        execl(KB_SERVER_BINARY, KB_SERVER_BINARY, nullptr);
        _exit(127);
    }
    // Wait (bounded) until the loop has installed its interrupt handler.
    for (int i = 0; i < 3000 && !test::catchesSignal(child, SIGINT); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const bool catchesInterrupt = test::catchesSignal(child, SIGINT);
    const test::ChildEnd end = test::endChild(child, SIGINT, serverStopLimit);
    ASSERT_TRUE(catchesInterrupt);
    EXPECT_FALSE(end.killed) << "still running " << serverStopLimit.count() << " s after SIGINT";
    ASSERT_TRUE(end.status && WIFEXITED(*end.status));
    EXPECT_EQ(WEXITSTATUS(*end.status), 0);
}

TEST(ServerProgram, AWorldThatCannotBeOpenedEndsTheServerWithExitCodeOne) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "server/world");
    // Three bytes: no seed, so the world is refused rather than opened anew.
    test::writeFile(dir.path() / "server/world/kettlebrim.dat", "abc");
    test::ProcessResult result = test::runProgram(KB_SERVER_BINARY, {}, dir.path());
    EXPECT_EQ(result.exitCode, 1);
    const std::string log = test::readFile(dir.path() / "kettlebrim-server.log");
    EXPECT_NE(log.find("[ERROR] The server stops: its world could not be opened (The world file of 'server/world' is "
                       "damaged"),
              std::string::npos)
        << log;
    EXPECT_EQ(test::readFile(dir.path() / "server/world/kettlebrim.dat"), "abc");
}

// A folder the server cannot write into: a read-only bind mount of itself
// for root (whom permissions do not stop), else no write permission.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::filesystem::path& path) : path(path) {
        if (::geteuid() != 0) {
            made = ::chmod(path.c_str(), 0555) == 0;
            return;
        }
        mounted = ::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0;
        made = mounted && ::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    ~ReadOnlyFolder() {
        if (mounted) ::umount2(path.c_str(), MNT_DETACH);
        if (::geteuid() != 0) ::chmod(path.c_str(), 0755);
    }
    bool made = false;

private:
    const std::filesystem::path path;
    bool mounted = false;
};

// A damaged "dynamic.dat" or "items.dat" that cannot be kept aside: the world
// is refused as for a file that cannot be read (nothing would be saved over
// it), the server ends with exit code 1 and says why.
TEST(ServerProgram, ADamagedWorldFileThatCannotBeKeptAsideEndsTheServerWithExitCodeOne) {
    for (const char* name : {"dynamic.dat", "items.dat"}) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        ServerProcess server(dir.path());
        server.writeWorld(7);
        // Too short for a dynamic state; a count of items far beyond the file.
        test::writeFile(dir.path() / "server/world" / name, "damaged");
        ReadOnlyFolder readOnly(dir.path() / "server/world");
        if (!readOnly.made) GTEST_SKIP() << "cannot make a folder read-only here";
        // Bounded: a server that opened the world would run on (124 after 30 s).
        test::ProcessResult result = test::runProgram("/usr/bin/timeout", {"30", KB_SERVER_BINARY}, dir.path());
        EXPECT_EQ(result.exitCode, 1);
        const std::string log = test::readFile(dir.path() / "kettlebrim-server.log");
        EXPECT_NE(log.find(std::string("[ERROR] The server stops: its world could not be opened (The file "
                                       "'server/world/") +
                           name + "' is damaged and cannot be kept aside: "),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("World initialization complete."), std::string::npos) << log;
        EXPECT_EQ(test::readFile(dir.path() / "server/world" / name), "damaged");
    }
}

// Every entry under the folder: a file by its size and a hash of its bytes,
// a directory as such.
std::map<std::string, std::string> everything(const std::filesystem::path& root) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string bytes = entry.is_directory() ? "" : test::readFile(entry.path());
        entries[std::filesystem::relative(entry.path(), root).string()] =
            entry.is_directory() ? "a directory"
                                 : std::to_string(bytes.size()) + " bytes, hash " +
                                       std::to_string(std::hash<std::string>{}(bytes));
    }
    return entries;
}

// A server whose world opened but that cannot serve (no thread can be made
// for its connection watcher) ends with exit code 1 and leaves the world's
// folder as it was: the copies of damaged files its opening made are removed,
// however often it is started.
TEST(ServerProgram, AServerThatCannotWatchForConnectionsLeavesItsWorldFolderAsItWas) {
    test::PidsCgroup cgroup;
    if (!cgroup.ok()) GTEST_SKIP() << "no limit on the server's threads can be set here: " << cgroup.why();
    test::TempDir dir;
    ServerProcess server(dir.path());
    server.writeWorld(7);
    server.joinCgroup(cgroup.procsFile());
    // Its tasks once it serves, the watcher's thread among them.
    ASSERT_TRUE(server.start());
    const int serving = cgroup.current();
    ASSERT_GT(serving, 1);
    ASSERT_EQ(server.stop(), 0);

    const std::filesystem::path world = dir.path() / "server/world";
    test::writeFile(world / "dynamic.dat", "damaged");  // too short for a dynamic state
    test::writeFile(world / "items.dat", "damaged");    // a count of items far beyond the file
    const auto before = everything(world);
    ASSERT_TRUE(cgroup.setMax(serving - 1));
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE("start " + std::to_string(attempt + 1));
        ASSERT_FALSE(server.start()) << "the server serves";
        EXPECT_EQ(server.exitCode(), 1);
        const std::string log = server.log();
        EXPECT_NE(log.find("World initialization complete."), std::string::npos) << log;
        EXPECT_NE(log.find("[ERROR] The server stops: it cannot watch for connections ("), std::string::npos) << log;
        EXPECT_NE(log.find("[ERROR] The file 'server/world/dynamic.dat' is damaged; it is kept as "
                           "'server/world/dynamic.dat.damaged'"),
                  std::string::npos)
            << log;
        EXPECT_EQ(everything(world), before);
    }
}

TEST(ServerProgram, AFinalSaveThatFailsEndsTheServerWithExitCodeOne) {
    test::TempDir dir;
    ServerProcess server(dir.path());
    server.configure("viewDistance=2");
    server.addUser("ann", "pw", false);
    ASSERT_TRUE(server.start());
    LoginResult result;
    auto ann = test::logInAs("ann", "pw", result);
    ASSERT_TRUE(ann);
    // The world's folder moved away, a file in its place: nothing of the
    // final save can be written.
    std::filesystem::rename(dir.path() / "server/world", dir.path() / "server/world-moved");
    test::writeFile(dir.path() / "server/world", "");
    EXPECT_EQ(server.stop(), 1);
    ann.reset();
    const std::string log = server.log();
    EXPECT_NE(log.find("[ERROR] The final save failed: the world on disk is its last complete save"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("Shutdown complete."), std::string::npos) << log;
}
