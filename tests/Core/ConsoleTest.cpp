#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Core/Console.h"

namespace {
// Runs inputPassword in a child on a pseudo-terminal, types `keys` once the
// child has switched its echo off, and returns everything the child showed.
std::string typePassword(const std::string& keys) {
    int master = -1;
    // The child inherits our unwritten output; written now, it cannot reach
    // the terminal the child shows its prompt on.
    std::fflush(stdout);
    pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        std::string typed = inputPassword("pw: ");
        termios mode{};
        tcgetattr(STDIN_FILENO, &mode);
        bool restored = (mode.c_lflag & ECHO) && (mode.c_lflag & ICANON);
        std::printf("[%s] restored=%d", typed.c_str(), restored ? 1 : 0);
        std::fflush(stdout);
        _exit(0);
    }
    for (int i = 0; i < 5000; ++i) {
        termios mode{};
        if (tcgetattr(master, &mode) == 0 && !(mode.c_lflag & ECHO)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (write(master, keys.data(), keys.size()) != ssize_t(keys.size())) return "write failed";
    std::string shown;
    char buffer[256];
    ssize_t n;
    // Until the child's end closes the terminal, or it falls silent.
    pollfd output{master, POLLIN, 0};
    while (poll(&output, 1, 30000) == 1 && (n = read(master, buffer, sizeof buffer)) > 0) shown.append(buffer, n);
    close(master);
    test::endChild(child, 0, test::endGrace);
    return shown;
}
}

TEST(InputPassword, StarsErasingAndRestoredMode) {
    struct Case {
        std::string keys;
        std::string shownAfterPrompt;
        std::string result;
    };
    for (const Case& c : {Case{"ab\x7f" "c\r", "**\b \b*", "[ac]"}, Case{"\x08xy\n", "**", "[xy]"},
                          Case{"\r", "", "[]"}}) {
        std::string shown = typePassword(c.keys);
        EXPECT_EQ(shown.rfind("pw: " + c.shownAfterPrompt + "\r\n", 0), 0u) << shown;
        EXPECT_NE(shown.find(c.result + " restored=1"), std::string::npos) << shown;
    }
}

TEST(InputPassword, WithoutATerminalALineIsReadFromTheInput) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    ASSERT_EQ(write(pipeFds[1], "secret\r\nagain\n", 14), 14);
    close(pipeFds[1]);
    int savedStdin = dup(STDIN_FILENO);
    dup2(pipeFds[0], STDIN_FILENO);
    testing::internal::CaptureStdout();
    std::string typed = inputPassword("pw: ");
    std::string second = inputPassword("pw: ");
    std::string ended = inputPassword("pw: ");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "pw: \npw: \npw: \n");
    const bool inputEnded = std::cin.eof();
    std::cin.clear();
    dup2(savedStdin, STDIN_FILENO);
    close(savedStdin);
    close(pipeFds[0]);
    EXPECT_EQ(typed, "secret");
    EXPECT_EQ(second, "again");
    EXPECT_EQ(ended, "");
    EXPECT_TRUE(inputEnded);
}
