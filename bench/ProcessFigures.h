#pragma once
// What the server benchmarks read of a running process: from /proc, and the
// server's own reports in its log.
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace bench {

// A whole text file ("" when it cannot be read).
std::string readText(const std::filesystem::path& path);
// The process's resident memory, in MiB (0 when it is gone).
double residentMiB(pid_t pid);
// Its threads (0 when it is gone).
int threadsOf(pid_t pid);
// Its user plus system CPU time, in seconds.
double cpuSeconds(pid_t pid);
// Asks the server (SIGUSR1) for its tick and chunk reports and waits up to
// 5 s for a new "Chunks: " line in `log`: the log then, "" when none came.
std::string freshChunkReport(pid_t server, const std::filesystem::path& log);

}  // namespace bench
