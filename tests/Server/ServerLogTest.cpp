#include <signal.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "ServerProcess.h"
#include "TestSupport.h"

namespace {

// Waits (bounded) until the server's log file holds `text`.
bool logShows(const ServerProcess& server, const std::string& text) {
    for (int attempt = 0; attempt < 600; ++attempt) {
        if (server.log().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::vector<std::string> logLinesOf(const std::string& text) {
    std::vector<std::string> found;
    for (const std::string& line : test::lines(text)) {
        if (line.rfind("[Kettlebrim] ", 0) == 0) found.push_back(line);
    }
    return found;
}

}  // namespace

// An operator following the log sees each line while the server runs, and a
// server killed without warning leaves every line it logged, in its log file
// and on its standard output.
TEST(ServerLog, LinesAreWrittenWhileRunningAndSurviveAKill) {
    test::TempDir dir;
    ServerProcess server(dir.path());
    server.writeWorld(42);
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(logShows(server, "[Kettlebrim] [INFO] Successfully opened server socket on port 14201\n"))
        << server.log();
    EXPECT_TRUE(logShows(server, "[Kettlebrim] [INFO] World initialization complete.\n")) << server.log();
    // A line logged on request (the tick times) just before the kill.
    server.sendSignal(SIGUSR1);
    ASSERT_TRUE(logShows(server, "[Kettlebrim] [INFO] Tick times: ")) << server.log();
    const std::string before = server.log();
    server.sendSignal(SIGKILL);

    const std::string after = server.log();
    EXPECT_EQ(after.substr(0, before.size()), before);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.back(), '\n') << "a line was cut off";
    const auto lines = test::lines(after);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "[Kettlebrim] [INFO] Build version: 0.0.0");
    EXPECT_EQ(logLinesOf(test::readFile(dir.path() / "stdout.txt")), logLinesOf(after));
}
