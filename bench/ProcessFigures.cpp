/*
 * Reads figures of another process from /proc and from a log. statusField pulls a keyed number out
 * of /proc/PID/status for memory and thread counts, and cpuSeconds parses /proc/PID/stat.
 * freshChunkReport signals the server and re-reads its log until a new report line appears.
 */
#include "ProcessFigures.h"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace bench {

namespace {

// The number after `key` on its line of /proc/PID/status, or 0.
double statusField(pid_t pid, const std::string& key) {
    std::istringstream status(readText("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        // rfind at position 0 is a prefix test. stod skips the spaces after the key and stops at
        // the unit, e.g. "VmRSS:   2048 kB" gives 2048, i.e. 2 MiB.
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size()));
    }
    return 0;
}

}  // namespace

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

double residentMiB(pid_t pid) { return statusField(pid, "VmRSS:") / 1024.0; }

int threadsOf(pid_t pid) { return int(statusField(pid, "Threads:")); }

double cpuSeconds(pid_t pid) {
    const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
    // The fields after the command's closing parenthesis; utime and stime are
    // the 14th and 15th of the line.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    // close + 2 skips the parenthesis and the space after it, so the first field read is field 3
    // of the line.
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    // Clock ticks become seconds, e.g. 250 + 50 ticks at 100 per second gives 3 s.
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

std::string freshChunkReport(pid_t server, const std::filesystem::path& log) {
    auto reports = [](const std::string& text) {
        size_t count = 0;
        for (size_t at = text.find("Chunks: "); at != std::string::npos; at = text.find("Chunks: ", at + 1)) ++count;
        return count;
    };
    std::string text = readText(log);
    const size_t before = reports(text);
    kill(server, SIGUSR1);
    // Up to 100 polls 50 ms apart, about 5 s. Counts of "Chunks: " are compared, so reports
    // already in the log don't count.
    for (int attempt = 0; attempt < 100 && reports(text) == before; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        text = readText(log);
    }
    return reports(text) > before ? text : std::string();
}

}  // namespace bench
