#include "Net/ServerLoop.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <time.h>

#include "Core/Clock.h"
#include "Core/DurableFile.h"
#include "Core/Format.h"
#include "Core/Log.h"
#include "Core/Program.h"
#include "Net/ConnectionWatcher.h"
#include "Net/FoldedLog.h"
#include "Net/ServerHandshake.h"
#include "Net/ServerThreads.h"
#include "Net/ServerWorld.h"
#include "Net/Socket.h"
#include "Net/UserDB.h"
#include "World/ChunkTree.h"

CommandQueue<ServerWorld> serverCommandQueue;
UserDB userDB("server/users");

void onSigInt(int) { running.store(false); }

namespace {

std::atomic<bool> tickReportWanted{false};

void onSigUsr1(int) { tickReportWanted.store(true); }

constexpr uint64_t tickMs = 16;

void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = onSigInt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    struct sigaction report {};
    report.sa_handler = onSigUsr1;
    sigemptyset(&report.sa_mask);
    sigaction(SIGUSR1, &report, nullptr);
}

// Durations of the world's ticks, logged at shutdown and whenever SIGUSR1
// asks (which also starts a new count): the time each took, and the CPU time
// the world's thread spent in it, which tells the tick's own work apart from
// the waits of a busy machine that did not let the thread run.
class TickTimes {
public:
    void add(double milliseconds, double cpuMilliseconds) {
        samples.push_back(float(milliseconds));
        cpuSamples.push_back(float(cpuMilliseconds));
    }
    void clear() {
        samples.clear();
        cpuSamples.clear();
    }
    void log() {
        if (samples.empty()) return;
        std::sort(samples.begin(), samples.end());
        std::sort(cpuSamples.begin(), cpuSamples.end());
        auto at = [](const std::vector<float>& sorted, double q) {
            return sorted[std::min(sorted.size() - 1, size_t(q * double(sorted.size())))];
        };
        Log::info(formatString("Tick times: $+ ticks, p50 $+ ms, p99 $+ ms, max $+ ms; CPU p50 $+ ms, p99 $+ ms, max $+ ms",
                               samples.size(), at(samples, 0.5), at(samples, 0.99), samples.back(),
                               at(cpuSamples, 0.5), at(cpuSamples, 0.99), cpuSamples.back()));
    }

private:
    std::vector<float> samples, cpuSamples;
};

// The world's chunks, logged with the tick times: how many are in memory, how
// many of them idle now, and the most idle ones seen after a tick since the
// last report.
class ChunkCounts {
public:
    void add(const World& world) { idleMax = std::max(idleMax, world.chunkTree->idleCount()); }
    void log(const World& world) {
        Log::info(formatString("Chunks: $+ in memory, $+ idle, at most $+ idle since the last report (limit $+)",
                               world.chunkTree->chunkCount(), world.chunkTree->idleCount(), idleMax,
                               world.idleChunkLimit));
        idleMax = 0;
    }

private:
    size_t idleMax = 0;
};

// CPU time of the calling thread in milliseconds.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The most connections in their handshake at once, however many
// descriptors the server may open.
constexpr rlim_t maxHandshakeConnections = 16384;

// Descriptors for a crowd: the soft limit is raised to the hard one, and
// connections in their handshake may hold half of them; the rest is for the
// players, the world's files and the log.
int handshakeConnectionLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 64;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    const rlim_t half = limit.rlim_cur / 2;
    return int(std::clamp<rlim_t>(half, 64, maxHandshakeConnections));
}

}  // namespace

bool startServer() {
    Log::info("Starting Kettlebrim server...");
    // A world made here (not by "--init") must outlive a power cut too.
    if (std::string problem = createDirectoriesDurably("server/world"); !problem.empty()) {
        Log::error(formatString("Could not create the world directory: $+", problem));
    }
    std::string error;
    // A backlog beyond the classic 5: a burst of connections must wait for
    // the loop's next accept, not for the clients' SYN retries.
    SocketHandle listener = openListener(serverPort, 128, error);
    if (listener == invalidSocket) {
        Log::error(error);
        return false;
    }
    Log::info(formatString("Successfully opened server socket on port $+", serverPort));
    installSignalHandlers();
    userDB.ensureDirectory();  // a failure is logged; log-ins then say so one by one

    std::unique_ptr<ServerWorld> world;
    try {
        world = std::make_unique<ServerWorld>("server/world", userDB);
    } catch (const std::exception& failure) {
        Log::error(formatString("The server stops: its world could not be opened ($+)", failure.what()));
        closeSocket(listener);
        return false;
    }
    Log::info("World initialization complete.");

    ServerThreads threads;
    FoldedLog foldedLog;
    ServerContext context{userDB, serverCommandQueue, threads, foldedLog, nullptr};
    ConnectionWatcher::Limits limits;
    limits.maxConnections = handshakeConnectionLimit();
    std::unique_ptr<ConnectionWatcher> watcher;
    try {
        // Connections are accepted and watched on a thread of their own, so
        // that a long world tick never keeps a new client's greeting waiting.
        watcher = std::make_unique<ConnectionWatcher>(
            listener, threads, limits,
            [&context](const std::shared_ptr<Socket>& socket, const Bytes& opening, const PeerAddress& peer) {
                return serveOpening(context, socket, opening, peer);
            });
    } catch (const std::exception& failure) {
        Log::error(formatString("The server stops: it cannot watch for connections ($+)", failure.what()));
        // The world was never served: its folder is left as it was, without
        // the copies of damaged files its opening made.
        world->withdrawOpening();
        closeSocket(listener);
        return false;
    }
    // Run on the world thread only, which stops running jobs before the
    // watcher is destroyed.
    context.hashedInVain = [&watcher](const PeerAddress& peer) { watcher->hashedInVain(peer); };
    TickTimes tickTimes;
    ChunkCounts chunkCounts;
    uint64_t nextTick = 0;
    while (running.load()) {
        world->holdSends();
        serverCommandQueue.drain(*world);
        if (tickReportWanted.exchange(false)) {
            tickTimes.log();
            tickTimes.clear();
            chunkCounts.log(*world);
        }
        const bool ticking = getTicksMs() >= nextTick;
        if (ticking) {
            const auto start = NetClock::now();
            const double cpuStart = threadCpuMs();
            world->update();
            tickTimes.add(std::chrono::duration<double, std::milli>(NetClock::now() - start).count(),
                          threadCpuMs() - cpuStart);
            chunkCounts.add(*world);
            foldedLog.flush();
            nextTick = getTicksMs() / tickMs * tickMs + tickMs;
        }
        world->releaseSends();
        // Jobs and the next tick wait at most this long; the loop does not
        // spin a core.
        if (!ticking) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    Log::info("Shutting down server...");
    watcher->stop();
    closeSocket(listener);
    // Players first: their connections are shut down and their senders
    // joined, then every connection thread is woken and waited for, so no
    // thread is left to post to the queue or write to a socket.
    world->disconnectAll();
    threads.stopAll();
    watcher.reset();
    serverCommandQueue.drain(*world);
    world->close();
    foldedLog.flush(NetClock::now() + FoldedLog::window);
    while (world->isBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    tickTimes.log();
    chunkCounts.log(*world);
    if (!world->finalSaveSucceeded()) {
        Log::error("The final save failed: the world on disk is its last complete save");
        return false;
    }
    Log::info("Shutdown complete.");
    return true;
}
