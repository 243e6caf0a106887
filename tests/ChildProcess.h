#pragma once
// Bounded waits for the processes a test starts: a child that ignores a
// signal, misses it or never ends by itself is killed and reaped after a
// limit, so no test waits for it for ever.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <vector>

namespace test {

// What a child asked to end (SIGTERM) is given before it is killed.
inline constexpr std::chrono::milliseconds endGrace{3000};

// Waits up to `timeout` for the child `pid` to end, and reaps it: its wait
// status, or none while it still runs (or when it is no child of ours).
std::optional<int> waitForChild(pid_t pid, std::chrono::milliseconds timeout);

struct ChildEnd {
    // The wait status; none when not even SIGKILL ended it in time (or when
    // it was no child of ours).
    std::optional<int> status;
    // Whether it was still running after its grace and was killed.
    bool killed = false;
};

// Sends each child `request` (0 sends nothing: it is awaited only), waits up
// to `grace` for them all together, kills those still running and reaps
// them. One result per child, in order.
std::vector<ChildEnd> endChildren(const std::vector<pid_t>& pids, int request, std::chrono::milliseconds grace);
ChildEnd endChild(pid_t pid, int request, std::chrono::milliseconds grace);

// The exit code in a wait status, or 128 + the signal that ended the process.
int exitCodeOf(int status);

}  // namespace test
