#pragma once
// The real kettlebrim-server started in a directory of its own: the
// configuration and world seed are written first, start() waits until the
// server answers on its port, stop() interrupts it and collects the exit
// code and log.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

class ServerProcess {
public:
    explicit ServerProcess(const std::filesystem::path& directory) : dir(directory) {}
    ~ServerProcess();

    // Lines appended to the default configuration, e.g. "allowRegisterRequests=yes".
    void configure(const std::string& lines);
    // Writes "server/world/kettlebrim.dat" with the seed and no block names.
    void writeWorld(uint64_t seed);
    // Creates an account directly in the server's user files.
    void addUser(const std::string& name, const std::string& password, bool admin, uint8_t state = 0);

    // An environment variable the server is started with (besides ours).
    void setEnvironment(const std::string& name, const std::string& value);

    // The descriptor limit (soft and hard) the server is started with;
    // unchanged when never set.
    void setDescriptorLimit(unsigned long limit) { descriptorLimit = limit; }

    // A cgroup the server joins before it runs (its "cgroup.procs" file).
    void joinCgroup(const std::string& procsFile) { cgroupProcs = procsFile; }

    // Starts the binary and waits (bounded) until it answers a probe. False
    // when it ended before that (exitCode() says how).
    bool start();
    // How the last server that ended during start() ended: its exit code,
    // 128 + the signal, or -1 when none did.
    int exitCode() const { return endedWith; }
    // SIGINT, then waits for the exit; the exit code (-1 when it had to be killed).
    int stop();
    // Sends the signal to the running server; SIGKILL also waits for its end.
    void sendSignal(int signalNumber);
    bool running() const { return pid > 0; }
    // The server's process id while it runs, else -1.
    pid_t processId() const { return pid; }
    std::string log() const;

    const std::filesystem::path dir;

private:
    pid_t pid = -1;
    std::vector<std::string> environment;
    unsigned long descriptorLimit = 0;
    std::string cgroupProcs;
    int endedWith = -1;
};

// How long a server asked to stop (SIGINT) has before it is killed: it saves
// its world first, slowly in a sanitizer build.
constexpr std::chrono::seconds serverStopLimit{60};

// The loopback host every test connects to, and the server's port.
constexpr const char* testHost = "127.0.0.1";
