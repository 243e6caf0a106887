#pragma once
// A pids cgroup of the test's own (cgroup v2, or the v1 pids hierarchy), for
// a limit on the server's threads. ok() is false, with why(), where none can
// be made (not root, no pids controller).
#include <sys/types.h>

#include <string>

namespace test {

class PidsCgroup {
public:
    PidsCgroup();
    // Whatever still runs in it goes back to the parent first.
    ~PidsCgroup();
    PidsCgroup(const PidsCgroup&) = delete;
    PidsCgroup& operator=(const PidsCgroup&) = delete;

    bool ok() const { return !path.empty(); }
    const std::string& why() const { return reason; }
    bool setMax(int tasks);
    bool add(pid_t pid);
    // The tasks (threads) in it now, or -1.
    int current() const;
    // The file a process writes "0" to, to join it (ServerProcess::joinCgroup).
    std::string procsFile() const { return path + "/cgroup.procs"; }

private:
    std::string parent, path, reason;
};

}  // namespace test
