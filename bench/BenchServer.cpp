/*
 * Sets up and starts the real server for the server benchmarks. prepareServerFolder writes a world
 * file and accounts under a directory. startServer then forks and runs the server binary found
 * beside this program in that directory, and polls the loopback port until it answers or about 30
 * s pass.
 */
#include "BenchServer.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "Core/Serial.h"
#include "Net/ClientConnection.h"
#include "Net/ServerLoop.h"
#include "Net/UserDB.h"

namespace bench {

void prepareServerFolder(const std::filesystem::path& dir, const std::vector<std::string>& accounts, bool admins) {
    std::filesystem::create_directories(dir / "server/world");
    // The world file holds seed 7 followed by an empty list of strings, serialized in that order.
    Bytes world = serialize(uint64_t(7), std::vector<std::string>());
    std::ofstream(dir / "server/world/kettlebrim.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(world.data()), std::streamsize(world.size()));
    UserDB users((dir / "server/users").string());
    users.ensureDirectory();
    for (const std::string& name : accounts) {
        auto [made, message] = users.createUser(name, "pw", admins);
        // A failed account is only reported on stderr, and the folder is still used.
        if (!made) std::fprintf(stderr, "bench: account %s: %s\n", name.c_str(), message.c_str());
    }
}

std::string serverBinary() {
    // /proc/self/exe resolves to this program's own path, so the server binary must sit in the
    // same directory.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kettlebrim-server").string();
}

pid_t startServer(const std::filesystem::path& dir,
                  const std::vector<std::pair<std::string, std::string>>& environment, bool& answered) {
    const std::string binary = serverBinary();
    const pid_t server = fork();
    if (server == 0) {
        // In the child, any failure before exec ends it with 127 through _exit, which skips the
        // atexit handlers and stdio buffers copied from the parent.
        if (chdir(dir.c_str()) != 0) _exit(127);
        int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(out, 2);
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        execl(binary.c_str(), binary.c_str(), nullptr);
        _exit(127);
    }
    answered = false;
    // Up to 300 probes 100 ms apart, about 30 s in all; a failed fork (a negative pid) skips the
    // wait and leaves answered false.
    for (int i = 0; i < 300 && !answered && server > 0; ++i) {
        answered = probeServer("127.0.0.1", serverPort).answered;
        if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return server;
}

}  // namespace bench
