#include "ChildProcess.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace test {

namespace {
using Clock = std::chrono::steady_clock;

// A killed process is gone within moments unless it is stuck in the kernel;
// then it cannot be reaped at all, and the caller goes on without it.
constexpr std::chrono::seconds reapLimit{10};

// One look: the wait status once `pid` has ended (reaping it), none while it
// runs. `gone` is set when it ended or is no child of ours.
std::optional<int> reapIfEnded(pid_t pid, bool& gone) {
    int status = 0;
    pid_t result;
    do result = waitpid(pid, &status, WNOHANG);
    while (result < 0 && errno == EINTR);
    gone = result != 0;
    if (result == pid) return status;
    return std::nullopt;
}

// Polls every child still waited for until all have ended or `deadline`
// passes, each millisecond: an end is seen at once (a session's tear-down is
// on every window test's path), and a look costs a few microseconds.
void reapUntil(const std::vector<pid_t>& pids, std::vector<bool>& done, std::vector<ChildEnd>& ends,
               Clock::time_point deadline) {
    const auto pause = std::chrono::milliseconds(1);
    for (;;) {
        bool allDone = true;
        for (size_t i = 0; i < pids.size(); ++i) {
            if (done[i]) continue;
            bool gone = false;
            if (auto status = reapIfEnded(pids[i], gone)) ends[i].status = status;
            done[i] = gone;
            allDone = allDone && gone;
        }
        const auto now = Clock::now();
        if (allDone || now >= deadline) return;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    }
}
}  // namespace

std::optional<int> waitForChild(pid_t pid, std::chrono::milliseconds timeout) {
    // A pid of 0 or below would wait for any child (or a group): never ours.
    if (pid <= 0) return std::nullopt;
    std::vector<bool> done{false};
    std::vector<ChildEnd> ends(1);
    reapUntil({pid}, done, ends, Clock::now() + timeout);
    return ends[0].status;
}

std::vector<ChildEnd> endChildren(const std::vector<pid_t>& pids, int request, std::chrono::milliseconds grace) {
    std::vector<ChildEnd> ends(pids.size());
    // 0 and below name process groups to kill(): never signal or wait those.
    std::vector<bool> done(pids.size());
    for (size_t i = 0; i < pids.size(); ++i) {
        done[i] = pids[i] <= 0;
        if (!done[i] && request != 0) kill(pids[i], request);
    }
    reapUntil(pids, done, ends, Clock::now() + grace);
    for (size_t i = 0; i < pids.size(); ++i) {
        if (done[i]) continue;
        kill(pids[i], SIGKILL);
        ends[i].killed = true;
    }
    reapUntil(pids, done, ends, Clock::now() + reapLimit);
    return ends;
}

ChildEnd endChild(pid_t pid, int request, std::chrono::milliseconds grace) {
    return endChildren({pid}, request, grace)[0];
}

int exitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace test
