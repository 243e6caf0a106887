/*
 * Exercises the logger in a temp directory. Log::init opens the log file named for programKind,
 * each level writes a prefixed line to standard output and to that file, and Log::close ends it;
 * the fixture closes the log after every test so the next init starts fresh. Further tests cover a
 * restart emptying the file, a log path that cannot be opened, crash() writing its line before
 * aborting, lines surviving kills and crashes in a forked child, whole lines from four threads,
 * and the console color table.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Core/Format.h"
#include "Core/Log.h"
#include "Core/Program.h"
#include "ChildProcess.h"
#include "TestSupport.h"

namespace {
class LogFile : public test::InTempDir {
protected:
    void TearDown() override {
        Log::close();
        InTempDir::TearDown();
    }
};
}

TEST_F(LogFile, LinesGoToStandardOutputAndTheFile) {
    Log::init();
    testing::internal::CaptureStdout();
    // An empty message still produces the prefix and a newline.
    Log::info("");
    // At this level the text is written unescaped, embedded newline included.
    Log::warn("two\nlines");
    Log::error("e");
    Log::debug(formatString("n=$+", 3));
    std::string out = testing::internal::GetCapturedStdout();
    Log::close();
    const char* expected = "[Kettlebrim] [INFO] \n[Kettlebrim] [WARN] two\nlines\n[Kettlebrim] [ERROR] e\n"
                           "[Kettlebrim] [DEBUG] n=3\n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(test::readFile("kettlebrim-client.log"), expected);
}

TEST_F(LogFile, RestartEmptiesTheFile) {
    Log::init();
    Log::info("old");
    Log::close();
    // Server makes init use the server log; the stale line written next is gone afterwards, so
    // init truncates the file.
    programKind = ProgramKind::Server;
    test::writeFile("kettlebrim-server.log", "stale\n");
    Log::init();
    Log::info("new");
    Log::close();
    // Set back here because the fixture does not restore programKind.
    programKind = ProgramKind::Client;
    EXPECT_EQ(test::readFile("kettlebrim-server.log"), "[Kettlebrim] [INFO] new\n");
}

TEST_F(LogFile, UnopenableFileStillLogsToStandardOutput) {
    // A directory at the log path makes opening the file fail; init still succeeds and standard
    // output still gets each line.
    std::filesystem::create_directory("kettlebrim-client.log");
    Log::init();
    testing::internal::CaptureStdout();
    Log::error("still here");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Kettlebrim] [ERROR] still here\n");
}

TEST_F(LogFile, CrashEndsTheFileWithItsLineAndAborts) {
    // EXPECT_DEATH runs the block in a child process, and the parent then reads the file the child
    // left. The crash text has no arguments, so "$+" and "5$" come through unformatted.
    EXPECT_DEATH(
        {
            Log::init();
            Log::info("before");
            crash("cost $+ 5$");
        },
        "");
    EXPECT_EQ(test::readFile("kettlebrim-client.log"),
              "[Kettlebrim] [INFO] before\n[Kettlebrim] [ERROR] [CRASH] cost $+ 5$\n");
}

// A process that ends abruptly right after logging, killed or crashed, leaves
// every line in its log file and on its standard output (here a file, which
// is no terminal, so nothing may wait in a buffer for the exit).
TEST_F(LogFile, KilledOrCrashedProcessKeepsEveryLine) {
    for (int signal : {SIGKILL, SIGSEGV, SIGABRT}) {
        // Removed first so each child's log holds only its own lines.
        std::filesystem::remove("kettlebrim-client.log");
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Standard output goes to a regular file, not a terminal, so an unflushed buffer would
            // lose lines at the abrupt end.
            int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // Quiet: a sanitizer build reports the crash on standard error.
            int quiet = open("/dev/null", O_WRONLY);
            // Exit status 127 marks a failed redirection; the checks below then fail on the
            // missing lines.
            if (out < 0 || quiet < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(quiet, STDERR_FILENO) < 0) _exit(127);
            Log::init();
            Log::info("first");
            Log::warn(formatString("last before signal $+", signal));
            raise(signal);
            // Reached only if the signal does not end the process, which the check below refuses
            // as a clean exit 0.
            _exit(0);
        }
        // Generous: a sanitizer build reports a crash before it ends.
        const test::ChildEnd end = test::endChild(child, 0, std::chrono::seconds(60));
        ASSERT_TRUE(end.status && !end.killed) << signal;
        EXPECT_FALSE(WIFEXITED(*end.status) && WEXITSTATUS(*end.status) == 0) << signal;
        const std::string expected = formatString(
            "[Kettlebrim] [INFO] first\n[Kettlebrim] [WARN] last before signal $+\n", signal);
        EXPECT_EQ(test::readFile("kettlebrim-client.log"), expected) << signal;
        EXPECT_EQ(test::readFile("stdout.txt"), expected) << signal;
    }
}

TEST_F(LogFile, ThreadsNeverInterleaveLines) {
    Log::init();
    testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    // 4 threads of 500 lines each give the 2000 lines expected in both outputs.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) Log::info(formatString("thread $+ line $+ with some padding text", t, i));
        });
    }
    for (auto& thread : threads) thread.join();
    std::string out = testing::internal::GetCapturedStdout();
    Log::close();
    // A line broken up by another thread would fail this match or change the line count.
    const std::regex line(R"(\[Kettlebrim\] \[INFO\] thread [0-3] line \d+ with some padding text)");
    for (const std::string& text : {out, test::readFile("kettlebrim-client.log")}) {
        auto lines = test::lines(text);
        ASSERT_EQ(lines.size(), 2000u);
        for (const auto& l : lines) ASSERT_TRUE(std::regex_match(l, line)) << l;
    }
}

TEST(ConsoleColor, AttributesAndEscapes) {
    struct Case {
        ConsoleColor color;
        int attribute;
        const char* escape;
    };
    // Reset shares attribute 7 with White.
    for (Case c : {Case{ConsoleColor::Black, 0, "\x1b[30m"}, Case{ConsoleColor::Red, 4, "\x1b[31m"},
                   Case{ConsoleColor::Green, 2, "\x1b[32m"}, Case{ConsoleColor::Yellow, 6, "\x1b[33m"},
                   Case{ConsoleColor::Blue, 1, "\x1b[34m"}, Case{ConsoleColor::Magenta, 5, "\x1b[35m"},
                   Case{ConsoleColor::Cyan, 3, "\x1b[36m"}, Case{ConsoleColor::White, 7, "\x1b[37m"},
                   Case{ConsoleColor::Reset, 7, "\x1b[0m"}}) {
        EXPECT_EQ(getAttributeForColor(c.color), c.attribute);
        EXPECT_EQ(ansiEscapeForColor(c.color), c.escape);
    }
}

TEST_F(LogFile, InvalidConsoleColorCrashes) {
    EXPECT_DEATH(
        {
            Log::init();
            getAttributeForColor(static_cast<ConsoleColor>(9));
        },
        "");
    EXPECT_EQ(test::readFile("kettlebrim-client.log"), "[Kettlebrim] [ERROR] [CRASH] Invalid console color!\n");
}

TEST(ConsoleColor, PipedOutputStaysFreeOfEscapes) {
    testing::internal::CaptureStdout();
    // Captured standard output is not a terminal, so the color escapes are left out.
    std::cout << ConsoleColor::Red << "error" << ConsoleColor::Reset;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "error");
}
