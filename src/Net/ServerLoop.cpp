#include "Net/ServerLoop.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <thread>
#include <vector>

#include <poll.h>

#include "Core/Clock.h"
#include "Core/Format.h"
#include "Core/Log.h"
#include "Core/Program.h"
#include "Net/ServerHandshake.h"
#include "Net/ServerThreads.h"
#include "Net/ServerWorld.h"
#include "Net/Socket.h"
#include "Net/UserDB.h"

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
// asks (which also starts a new count).
class TickTimes {
public:
    void add(double milliseconds) { samples.push_back(float(milliseconds)); }
    void clear() { samples.clear(); }
    void log() {
        if (samples.empty()) return;
        std::sort(samples.begin(), samples.end());
        auto at = [&](double q) { return samples[std::min(samples.size() - 1, size_t(q * double(samples.size())))]; };
        Log::info(formatString("Tick times: $+ ticks, p50 $+ ms, p99 $+ ms, max $+ ms", samples.size(), at(0.5),
                               at(0.99), samples.back()));
    }

private:
    std::vector<float> samples;
};

// Accepts connections on a thread of its own, so that a long world tick
// never keeps a new client's greeting waiting, and starts a handshake
// thread for each.
class Acceptor {
public:
    Acceptor(SocketHandle listener, ServerThreads& threads, ServerContext& context)
        : thread([this, listener, &threads, &context] { run(listener, threads, context); }) {}
    ~Acceptor() {
        stopping.store(true);
        thread.join();
    }

private:
    void run(SocketHandle listener, ServerThreads& threads, ServerContext& context) {
        while (!stopping.load()) {
            pollfd entry{listener, POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0) continue;
            for (SocketHandle accepted; (accepted = acceptConnection(listener)) != invalidSocket;) {
                auto socket = std::make_shared<Socket>(accepted);
                // Over the cap of handshakes the connection is simply closed.
                threads.start(socket, true, [&context, socket] { clientThread(context, socket); });
            }
        }
    }

    std::atomic<bool> stopping{false};
    std::thread thread;
};

}  // namespace

void startServer() {
    Log::info("Starting Kettlebrim server...");
    std::error_code ignored;
    std::filesystem::create_directories("server", ignored);
    std::string error;
    // A backlog beyond the classic 5: a burst of connections must wait for
    // the loop's next accept, not for the clients' SYN retries.
    SocketHandle listener = openListener(serverPort, 128, error);
    if (listener == invalidSocket) {
        Log::error(error);
        return;
    }
    Log::info(formatString("Successfully opened server socket on port $+", serverPort));
    installSignalHandlers();
    if (!userDB.ensureDirectory()) Log::error("Could not create the user database directory 'server/users'");

    std::unique_ptr<ServerWorld> world;
    try {
        world = std::make_unique<ServerWorld>("server/world", userDB);
    } catch (const std::exception& failure) {
        closeSocket(listener);
        return;
    }
    Log::info("World initialization complete.");

    ServerThreads threads;
    ServerContext context{userDB, serverCommandQueue, threads};
    TickTimes tickTimes;
    uint64_t nextTick = 0;
    auto acceptor = std::make_unique<Acceptor>(listener, threads, context);
    while (running.load()) {
        world->holdSends();
        serverCommandQueue.drain(*world);
        if (tickReportWanted.exchange(false)) {
            tickTimes.log();
            tickTimes.clear();
        }
        const bool ticking = getTicksMs() >= nextTick;
        if (ticking) {
            const auto start = NetClock::now();
            world->update();
            tickTimes.add(std::chrono::duration<double, std::milli>(NetClock::now() - start).count());
            nextTick = getTicksMs() / tickMs * tickMs + tickMs;
        }
        world->releaseSends();
        // Jobs and the next tick wait at most this long; the loop does not
        // spin a core.
        if (!ticking) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    Log::info("Shutting down server...");
    acceptor.reset();
    closeSocket(listener);
    // Players first: their connections are shut down and their senders
    // joined, then every connection thread is woken and waited for, so no
    // thread is left to post to the queue or write to a socket.
    world->disconnectAll();
    threads.stopAll();
    serverCommandQueue.drain(*world);
    world->close();
    while (world->isBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    tickTimes.log();
    Log::info("Shutdown complete.");
}
