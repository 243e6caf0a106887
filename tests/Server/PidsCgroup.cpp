/*
 * Creates a pids cgroup per test process, preferring cgroup v2 (enabling pids in the root's
 * subtree) and falling back to the v1 pids hierarchy. setMax, add and current use the controller
 * files under path; the destructor moves remaining processes to the parent, then retries removing
 * the directory.
 */
#include "PidsCgroup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace test {

namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    out.flush();
    return bool(out);
}

}  // namespace

PidsCgroup::PidsCgroup() {
    const std::string name = "kettlebrim-test-" + std::to_string(::getpid());
    if (readText("/sys/fs/cgroup/cgroup.controllers").find("pids") != std::string::npos) {
        writeText("/sys/fs/cgroup/cgroup.subtree_control", "+pids");
        parent = "/sys/fs/cgroup";
    } else if (::access("/sys/fs/cgroup/pids/cgroup.procs", W_OK) == 0) {
        parent = "/sys/fs/cgroup/pids";
    } else {
        reason = "no writable pids cgroup controller (needs root and cgroups)";
        return;
    }
    path = parent + "/" + name;
    // A failed mkdir or an unwritable pids.max leaves path empty, so ok() is false.
    if (::mkdir(path.c_str(), 0755) != 0 || ::access((path + "/pids.max").c_str(), W_OK) != 0) {
        reason = "cannot make a pids cgroup under " + parent + ": " + std::strerror(errno);
        ::rmdir(path.c_str());
        path.clear();
    }
}

PidsCgroup::~PidsCgroup() {
    if (path.empty()) return;
    std::istringstream procs(readText(path + "/cgroup.procs"));
    for (std::string pid; std::getline(procs, pid);) writeText(parent + "/cgroup.procs", pid);
    // Up to 50 tries, 20 ms apart, while moved tasks leave.
    for (int attempt = 0; attempt < 50 && ::rmdir(path.c_str()) != 0; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool PidsCgroup::setMax(int tasks) { return writeText(path + "/pids.max", std::to_string(tasks)); }

bool PidsCgroup::add(pid_t pid) { return writeText(path + "/cgroup.procs", std::to_string(pid)); }

int PidsCgroup::current() const {
    const std::string text = readText(path + "/pids.current");
    // -1 when the file is empty or unreadable.
    return text.empty() ? -1 : std::stoi(text);
}

}  // namespace test
