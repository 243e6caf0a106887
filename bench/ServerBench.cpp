// The real server with 64 scripted players on loopback: each walks in its
// own direction, digs now and then and asks for the chunks around it, as a
// client would. Figures over a 60-second window after a warm-up:
//   server_tick_p50_ms, server_tick_p99_ms   world tick durations (from the log)
//   server_tick_cpu_p50_ms, _p99_ms          the world thread's CPU time in a tick:
//                                            what the tick costs when the
//                                            machine lets the thread run
//   server_rss_mb                            the server's resident memory at the end
//   server_rss_growth_mb_per_min             how much it grew over the window's
//                                            last minute (the whole window, scaled
//                                            to a minute, when it is shorter)
//   server_idle_chunks_max, _limit           the most idle chunks the server kept
//                                            after a tick, and how many it may keep
//   server_chunks_in_memory                  chunks held, in use and idle at the end
//   server_sent_kib_per_player_s             what each player received
//   server_threads_max_flood_1000_addresses  the most threads the server ran
//                                            while 1,000 addresses (127.1.x.y)
//                                            each held two connections that
//                                            send nothing, after the players left
// KB_BENCH_SECONDS sets the window (60 s by default), KB_BENCH_VIEW_DISTANCE
// the server's viewDistance (its default, 8, otherwise). The server inherits the
// environment: KETTLEBRIM_IDLE_CHUNKS=N lets it keep N idle chunks instead of
// maxCachedChunksK thousand, which reaches the limit sooner. Run it in a
// network namespace of its own when tests may be using the port at the same
// time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

#include "Bench.h"
#include "BenchServer.h"
#include "ProcessFigures.h"
#include "Core/Serial.h"
#include "Core/Settings.h"
#include "Net/ClientConnection.h"
#include "Net/HeadlessClient.h"
#include "Net/Messenger.h"
#include "Net/ServerLoop.h"
#include "Net/UserDB.h"

namespace {

constexpr int numPlayers = 64;

// A connection to the server on loopback from the source address `from`
// (host byte order); -1 when it cannot be made.
int connectFrom(uint32_t from) {
    int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle < 0) return -1;
    sockaddr_in source{};
    source.sin_family = AF_INET;
    source.sin_addr.s_addr = htonl(from);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(serverPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(handle, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
        ::connect(handle, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(handle);
        return -1;
    }
    return handle;
}

// Two silent connections from each of 1,000 addresses, held for two
// seconds: the most threads the server ran meanwhile.
int threadsUnderSilentFlood(pid_t server) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, std::min<rlim_t>(limit.rlim_max, 4096));
    ::setrlimit(RLIMIT_NOFILE, &limit);
    std::vector<int> sockets;
    int most = bench::threadsOf(server);
    for (uint32_t i = 0; i < 1000; ++i) {
        const uint32_t from = (127u << 24) | (1u << 16) | ((i / 200) << 8) | (i % 200 + 1);
        for (int n = 0; n < 2; ++n) {
            if (int socket = connectFrom(from); socket >= 0) sockets.push_back(socket);
        }
        if (i % 50 == 0) most = std::max(most, bench::threadsOf(server));
    }
    const auto start = std::chrono::steady_clock::now();
    while (bench::secondsSince(start) < 2) {
        most = std::max(most, bench::threadsOf(server));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (sockets.size() < 2000) std::fprintf(stderr, "server bench: only %zu flood connections\n", sockets.size());
    for (int socket : sockets) ::close(socket);
    return most;
}

// The last "Tick times: N ticks, p50 A ms, p99 B ms, max C ms; CPU p50 D ms,
// p99 E ms, max F ms" line.
bool lastTickTimes(const std::string& log, double& p50, double& p99, double& cpuP50, double& cpuP99) {
    size_t at = log.rfind("Tick times: ");
    if (at == std::string::npos) return false;
    return std::sscanf(log.c_str() + at,
                       "Tick times: %*d ticks, p50 %lf ms, p99 %lf ms, max %*f ms; CPU p50 %lf ms, p99 %lf ms", &p50,
                       &p99, &cpuP50, &cpuP99) == 4;
}

// The last "Chunks: N in memory, M idle, at most K idle since the last report
// (limit L)" line: N, K and L.
bool lastChunkCounts(const std::string& log, double& inMemory, double& idleMax, double& limit) {
    size_t at = log.rfind("Chunks: ");
    if (at == std::string::npos) return false;
    return std::sscanf(log.c_str() + at, "Chunks: %lf in memory, %*u idle, at most %lf idle since the last report (limit %lf)",
                       &inMemory, &idleMax, &limit) == 3;
}

// The headless clients keep their saved servers ("servers.dat") in the
// working directory: while the bench runs, that is a directory of its own, so
// nothing is left where the bench was started.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& path) : previous(std::filesystem::current_path()) {
        std::filesystem::create_directories(path);
        std::filesystem::current_path(path);
    }
    ~WorkingDirectory() {
        std::error_code ignored;
        std::filesystem::current_path(previous, ignored);
    }

private:
    std::filesystem::path previous;
};

struct Script {
    std::unique_ptr<HeadlessClient> client;
    float yaw = 0;
    std::set<std::tuple<int, int, int>> requested;
};

// Asks for the chunks within two of the player's, as a client's view does.
void requestNearbyChunks(Script& script) {
    auto state = script.client->ownState();
    if (!state) return;
    const int cx = int(std::floor(state->position.x / 16)), cy = int(std::floor(state->position.y / 16)),
              cz = int(std::floor(state->position.z / 16));
    for (int dx = -2; dx <= 2; ++dx) {
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dz = -1; dz <= 1; ++dz) {
                auto key = std::make_tuple(cx + dx, cy + dy, cz + dz);
                if (!script.requested.insert(key).second) continue;
                script.client->sender().sendChunkRequest(16 * (cx + dx), 16 * (cy + dy), 16 * (cz + dz));
            }
        }
    }
}

}  // namespace

KB_BENCH(server) {
    const char* override = std::getenv("KB_BENCH_SECONDS");
    const double window = override ? std::atof(override) : 60.0;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kettlebrim-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    if (const char* view = std::getenv("KB_BENCH_VIEW_DISTANCE")) {
        std::ofstream(dir / "kettlebrim-server.conf") << "viewDistance=" << view << "\n";
    }
    const WorkingDirectory clientsDirectory(dir / "clients");
    settings.allowRegisterRequests = settings.autoApproveRegisterRequests = true;
    std::vector<std::string> accounts;
    for (int i = 0; i < numPlayers; ++i) accounts.push_back("player" + std::to_string(i));
    bench::prepareServerFolder(dir, accounts, false);
    bool up = false;
    const pid_t server = bench::startServer(dir, {}, up);
    std::vector<Script> scripts(numPlayers);
    for (int i = 0; i < numPlayers && up; ++i) {
        LoginResult result;
        scripts[i].client = std::make_unique<HeadlessClient>(
            "127.0.0.1", serverPort, PasswordAuthenticator("player" + std::to_string(i), "pw"), result);
        scripts[i].yaw = float(i) * 6.283f / numPlayers;
        up = scripts[i].client->connected();
    }
    if (!up) {
        std::fprintf(stderr, "server bench: the server did not start or refused a player\n%s\n",
                     bench::readText(dir / "stdout.txt").c_str());
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
        std::filesystem::remove_all(dir);
        return;
    }

    // Walk in a circle of headings, dig every third second, keep asking for
    // the chunks around; one state message per player per tick. The
    // server's resident memory is sampled once a second.
    std::vector<std::pair<double, double>> residentSamples;
    auto play = [&](double seconds) {
        const auto start = std::chrono::steady_clock::now();
        auto next = start;
        residentSamples.clear();
        for (uint64_t tick = 0; bench::secondsSince(start) < seconds; ++tick) {
            if (tick % 62 == 0) residentSamples.emplace_back(bench::secondsSince(start), bench::residentMiB(server));
            const bool digging = (tick / 60) % 3 == 2;
            for (Script& script : scripts) {
                uint32_t flags = ControlFlag::Forward | (digging ? ControlFlag::Dig : 0);
                if (tick % 50 == 0) flags |= ControlFlag::Jump;
                script.client->sendState(flags, script.yaw + float(tick % 600) * 0.001f, digging ? 0.9f : 0.0f);
                if (tick % 60 == 0) requestNearbyChunks(script);
            }
            next += std::chrono::milliseconds(16);
            std::this_thread::sleep_until(next);
        }
    };
    play(10);  // warm-up: joins, first chunks
    for (Script& script : scripts) script.client->clear();
    kill(server, SIGUSR1);  // tick times count from here
    const auto start = std::chrono::steady_clock::now();
    play(window);
    const double elapsed = bench::secondsSince(start);
    uint64_t bytes = 0;
    for (Script& script : scripts) bytes += script.client->bytesReceived();
    const double rss = bench::residentMiB(server);
    residentSamples.emplace_back(elapsed, rss);
    // The window's tick times and chunk counts, before the players leave
    // (their chunks all going idle at once is no part of playing).
    const std::string report = bench::freshChunkReport(server, dir / "kettlebrim-server.log");
    // Growth over the last minute: from the first sample within it.
    double growth = 0;
    for (const auto& [at, mib] : residentSamples) {
        if (at < elapsed - 60.0) continue;
        if (elapsed - at > 0) growth = (rss - mib) / (elapsed - at) * 60.0;
        break;
    }
    scripts.clear();
    const int floodThreads = threadsUnderSilentFlood(server);
    kill(server, SIGINT);
    waitpid(server, nullptr, 0);

    double p50 = 0, p99 = 0, cpuP50 = 0, cpuP99 = 0;
    if (!lastTickTimes(report, p50, p99, cpuP50, cpuP99)) {
        std::fprintf(stderr, "server bench: no tick times in the server's log\n");
    }
    bench::report("server_tick_p50_ms", p50);
    bench::report("server_tick_p99_ms", p99);
    bench::report("server_tick_cpu_p50_ms", cpuP50);
    bench::report("server_tick_cpu_p99_ms", cpuP99);
    bench::report("server_rss_mb", rss);
    bench::report("server_rss_growth_mb_per_min", growth);
    double inMemory = 0, idleMax = 0, idleLimit = 0;
    if (!lastChunkCounts(report, inMemory, idleMax, idleLimit)) {
        std::fprintf(stderr, "server bench: no chunk counts in the server's log\n");
    }
    bench::report("server_idle_chunks_max", idleMax);
    bench::report("server_idle_chunks_limit", idleLimit);
    bench::report("server_chunks_in_memory", inMemory);
    bench::report("server_sent_kib_per_player_s", double(bytes) / 1024.0 / numPlayers / elapsed);
    bench::report("server_threads_max_flood_1000_addresses", floodThreads);
    std::filesystem::remove_all(dir);
}
