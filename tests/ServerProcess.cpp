/*
 * Runs the server binary as a child process in the test's own directory `dir`. configure,
 * writeWorld and addUser write the server's files there before start(). start() forks and sets up
 * the child, which changes into `dir`, optionally joins a cgroup and caps its descriptors, sends
 * its output to stdout.txt and execs with our environment plus the added variables. The parent
 * then polls until the server answers a probe or ends. `pid` is the shared state: it is -1
 * whenever no server is known to run, and stop(), sendSignal(SIGKILL) and a start that saw the
 * child end all reset it.
 */
#include "ServerProcess.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <thread>

#include "Core/Serial.h"
#include "Core/Settings.h"
#include "Net/ClientConnection.h"
#include "Net/ServerLoop.h"
#include "Net/UserDB.h"
#include "ChildProcess.h"
#include "TestSupport.h"

ServerProcess::~ServerProcess() { test::endChild(pid, SIGKILL, test::endGrace); }

void ServerProcess::configure(const std::string& lines) {
    // writeFile truncates, so a second call replaces the lines of the first instead of adding to
    // them.
    test::writeFile(dir / "kettlebrim-server.conf", lines + "\n");
}

void ServerProcess::writeWorld(uint64_t seed) {
    std::filesystem::create_directories(dir / "server/world");
    // The world file holds the serialized seed and an empty list of names.
    Bytes bytes = serialize(seed, std::vector<std::string>());
    test::writeFile(dir / "server/world/kettlebrim.dat", std::string(bytes.begin(), bytes.end()));
}

void ServerProcess::addUser(const std::string& name, const std::string& password, bool admin, uint8_t state) {
    UserDB users((dir / "server/users").string());
    users.ensureDirectory();
    // createUser runs with both register settings switched on, whatever the process had; the
    // previous values are put back right after.
    const bool allowed = settings.allowRegisterRequests, automatic = settings.autoApproveRegisterRequests;
    settings.allowRegisterRequests = settings.autoApproveRegisterRequests = true;
    users.createUser(name, password, admin);
    settings.allowRegisterRequests = allowed;
    settings.autoApproveRegisterRequests = automatic;
    // A zero state keeps the record exactly as createUser wrote it. Any other state overwrites one
    // byte of the stored record in place.
    if (state != 0) {
        std::string path = users.pathOf(name);
        std::string record = test::readFile(path);
        record[304] = char(state);
        test::writeFile(path, record);
    }
}

void ServerProcess::setEnvironment(const std::string& name, const std::string& value) {
    environment.push_back(name + "=" + value);
}

bool ServerProcess::start() {
    // Made before the fork: the child only execs.
    std::vector<char*> envp;
    // The child sees the inherited variables first, then the ones added by setEnvironment. The
    // pointers refer to `environ` and to the `environment` strings, which stay alive until execve.
    for (char** variable = environ; *variable != nullptr; ++variable) envp.push_back(*variable);
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
        // Never outlives a test program that died.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Every setup failure ends the child with 127, which start() reports through exitCode().
        if (chdir(dir.c_str()) != 0) _exit(127);
        if (!cgroupProcs.empty()) {
            const int procs = open(cgroupProcs.c_str(), O_WRONLY);
            // Writing "0" to a cgroup.procs file moves the writing process, here the child, into
            // that cgroup before the server runs.
            if (procs < 0 || write(procs, "0", 1) != 1) _exit(127);
            close(procs);
        }
        if (descriptorLimit != 0) {
            const rlimit limit{descriptorLimit, descriptorLimit};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(127);
        }
        // This is a relative path, so after the chdir the server's stdout and stderr both land in
        // dir/stdout.txt.
        int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int in = open("/dev/null", O_RDONLY);
        dup2(out, 1);
        dup2(out, 2);
        dup2(in, 0);
        char* const argv[] = {const_cast<char*>(KB_SERVER_BINARY), nullptr};
        execve(KB_SERVER_BINARY, argv, envp.data());
        _exit(127);
    }
    // Sanitizer builds start slowly; the bound only stops a broken start.
    endedWith = -1;
    // There are 600 polls 100 ms apart, so about 60 seconds plus the probe times.
    for (int attempt = 0; attempt < 600; ++attempt) {
        // A zero wait only checks whether the child has already ended. If it has, its exit code is
        // kept and pid is cleared, since there is nothing left to stop.
        if (std::optional<int> status = test::waitForChild(pid, std::chrono::milliseconds(0))) {
            endedWith = test::exitCodeOf(*status);
            pid = -1;
            return false;
        }
        if (probeServer(testHost, serverPort).answered) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // On timeout the child is still running and pid is kept, so stop() or the destructor can end
    // it; endedWith stays -1.
    return false;
}

int ServerProcess::stop() {
    if (pid <= 0) return -1;
    // The server gets SIGINT and serverStopLimit to exit on its own.
    const test::ChildEnd end = test::endChild(pid, SIGINT, serverStopLimit);
    pid = -1;
    // Both a kill after the limit and a missing status give -1.
    if (end.killed || !end.status) return -1;
    return test::exitCodeOf(*end.status);
}

void ServerProcess::sendSignal(int signalNumber) {
    if (pid <= 0) return;
    // Any other signal is only sent: pid stays set and the server may keep running.
    if (signalNumber != SIGKILL) {
        kill(pid, signalNumber);
        return;
    }
    test::endChild(pid, SIGKILL, test::endGrace);
    pid = -1;
}

// The server writes this log in its own working directory, `dir`.
std::string ServerProcess::log() const { return test::readFile(dir / "kettlebrim-server.log"); }
