// The bounded waits the tests use for every process they start.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include <gtest/gtest.h>

#include "ChildProcess.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What a stand-in child does with SIGTERM, or that it exits by itself.
enum class Behaviour { EndsOnTerm, IgnoresTerm, CatchesTermAndRunsOn, ExitsWithThree };

void carryOn(int) {}

// A child that has taken up its behaviour before this returns (it says so
// on a pipe), so no signal reaches it sooner.
pid_t startChild(Behaviour behaviour) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        if (behaviour == Behaviour::IgnoresTerm) signal(SIGTERM, SIG_IGN);
        if (behaviour == Behaviour::CatchesTermAndRunsOn) signal(SIGTERM, carryOn);
        if (write(ready[1], "r", 1) != 1 || behaviour == Behaviour::ExitsWithThree) _exit(3);
        for (;;) pause();
    }
    close(ready[1]);
    char byte;
    const bool started = pid > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    return started ? pid : -1;
}

bool reaped(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD; }

bool endedBy(const std::optional<int>& status, int signal) {
    return status && WIFSIGNALED(*status) && WTERMSIG(*status) == signal;
}

}  // namespace

// Whatever a child does with the signal, it ends and is reaped: as soon as
// the signal (or its own exit) ends it, after the grace by SIGKILL otherwise.
TEST(ChildProcess, AChildEndsWithinTheGraceWhateverItDoesWithTheSignal) {
    const milliseconds grace(500);
    struct Case {
        const char* name;
        Behaviour behaviour;
        int request;
        bool killed;
    };
    for (const Case& c : {Case{"ends on SIGTERM", Behaviour::EndsOnTerm, SIGTERM, false},
                          Case{"ignores SIGTERM", Behaviour::IgnoresTerm, SIGTERM, true},
                          Case{"catches SIGTERM and runs on", Behaviour::CatchesTermAndRunsOn, SIGTERM, true},
                          Case{"runs on, sent nothing", Behaviour::EndsOnTerm, 0, true},
                          Case{"exits by itself, sent nothing", Behaviour::ExitsWithThree, 0, false}}) {
        SCOPED_TRACE(c.name);
        const pid_t pid = startChild(c.behaviour);
        ASSERT_GT(pid, 0);
        const Clock::time_point start = Clock::now();
        const test::ChildEnd end = test::endChild(pid, c.request, grace);
        const auto took = Clock::now() - start;
        EXPECT_TRUE(reaped(pid));
        ASSERT_TRUE(end.status.has_value());
        EXPECT_EQ(end.killed, c.killed);
        if (c.killed) {
            EXPECT_TRUE(endedBy(end.status, SIGKILL)) << *end.status;
            EXPECT_GE(took, grace);
            // Far below the child's own life (for ever), however busy the machine.
            EXPECT_LT(took, grace + std::chrono::seconds(10));
        } else {
            EXPECT_LT(took, grace);
            if (c.request == SIGTERM)
                EXPECT_TRUE(endedBy(end.status, SIGTERM)) << *end.status;
            else
                EXPECT_EQ(test::exitCodeOf(*end.status), 3);
        }
    }
}

// A bounded wait leaves a running child running; children ended together
// share one grace, and each is reaped with its own status.
TEST(ChildProcess, WaitingIsBoundedAndChildrenEndedTogetherAreEachReaped) {
    const pid_t stubborn = startChild(Behaviour::IgnoresTerm);
    const pid_t willing = startChild(Behaviour::EndsOnTerm);
    ASSERT_GT(stubborn, 0);
    ASSERT_GT(willing, 0);
    EXPECT_FALSE(test::waitForChild(stubborn, milliseconds(0)));
    EXPECT_FALSE(test::waitForChild(stubborn, milliseconds(50)));
    EXPECT_EQ(kill(stubborn, 0), 0);

    const milliseconds grace(300);
    const Clock::time_point start = Clock::now();
    const std::vector<test::ChildEnd> ends = test::endChildren({stubborn, willing}, SIGTERM, grace);
    EXPECT_LT(Clock::now() - start, 2 * grace + std::chrono::seconds(10));
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_TRUE(ends[0].killed);
    EXPECT_TRUE(endedBy(ends[0].status, SIGKILL));
    EXPECT_FALSE(ends[1].killed);
    EXPECT_TRUE(endedBy(ends[1].status, SIGTERM));
    EXPECT_TRUE(reaped(stubborn));
    EXPECT_TRUE(reaped(willing));
    // Once reaped there is nothing to wait for: no status, and no wait.
    const Clock::time_point again = Clock::now();
    EXPECT_FALSE(test::waitForChild(willing, std::chrono::seconds(30)));
    EXPECT_FALSE(test::endChild(willing, 0, std::chrono::seconds(30)).status);
    EXPECT_LT(Clock::now() - again, std::chrono::seconds(10));
}

// A child that exits by itself is seen at once, and its exit code read.
TEST(ChildProcess, AChildThatEndsByItselfIsReapedWithItsExitCode) {
    const pid_t pid = startChild(Behaviour::ExitsWithThree);
    ASSERT_GT(pid, 0);
    const std::optional<int> status = test::waitForChild(pid, std::chrono::seconds(30));
    ASSERT_TRUE(status);
    EXPECT_EQ(test::exitCodeOf(*status), 3);
    EXPECT_TRUE(reaped(pid));
}
