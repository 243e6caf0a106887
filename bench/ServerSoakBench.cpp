// The real server under a long load: scripted players fly apart at walking
// speed, each asking for every chunk of its view box as a client does
// (nearest first, forgetting the chunks it leaves behind), while the server
// keeps few idle chunks and its world thread may be slowed on purpose so
// that chunk service falls behind.
//
// Every player joins at the spawn, where their view boxes are one; they
// first spread out fast (the spread) until no two boxes overlap, so that
// what the server holds for them stops growing, and then at walking speed
// until the server has caught up; the measured flight follows. Figures:
//   soak_rss_mb_max                        the server's most resident memory
//   soak_rss_growth_mb_per_min_last_2min   its growth over the last two minutes
//                                          of flight (the last half when shorter)
//   soak_idle_chunks_max                   the most idle chunks after a tick
//   soak_idle_chunks_limit                 the cap the server was given
//   soak_rss_mb_after_players_left         resident memory once every player
//                                          left and the server settled
//   soak_chunks_in_memory_after_players_left, soak_idle_chunks_after_players_left
//                                          what the server holds then
//   soak_chunk_latency_p50_ms, _p99_ms     from a request made during the flight
//                                          to its chunk's arrival
//   soak_join_spread_chunk_latency_p50_ms, _p99_ms
//                                          the same for the requests of the join
//                                          and the spread (32 boxes at once)
//   soak_spread_seconds                    from the players' arrival to the end
//                                          of the spread (caught up)
//   soak_state_gap_max_ms                  the longest a player went without a
//                                          state message of its own, from the
//                                          end of its log-in
//   soak_flight_state_gap_max_ms           the same within the flight (the
//                                          join and the spread left out)
//   soak_server_cores_busy                 the server's CPU time over wall time
//                                          (during the flight)
//   soak_chunks_received                   chunks that reached the players
//   soak_flight_min_blocks                 how far the slowest flyer got in the
//                                          flight
//   soak_requests_abandoned                requests whose chunk left the box
//                                          before it came (not in the latencies)
//   soak_requests_refused                  requests the server refused (out of reach)
//   soak_requests_waiting_over_1s_at_end   requests older than a second still
//                                          unanswered when the flight ended
//   soak_position_corrections              moves the server refused (also the
//                                          most of any one player)
//   soak_players_cut_off                   players whose connection was closed
// Settings (environment): KB_SOAK_PLAYERS (32), KB_SOAK_SECONDS of flight
// (300), KB_SOAK_VIEW the view distance of the server and the players (8),
// KB_SOAK_IDLE_CHUNKS the server's idle cap (20000), KB_SOAK_TICK_DELAY_MS a
// wait at the start of every world tick (0), KB_SOAK_SPEED in blocks a second
// (4.3), KB_SOAK_SPREAD_SPEED in blocks a second (40; 0 skips the spread),
// KB_SOAK_SETTLE_SECONDS the wait after the players left before the last
// memory figure (20); KB_SOAK_KEEP keeps the server's directory. Run it in a
// network namespace of its own.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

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
#include "World/Player.h"

namespace {

using Clock = std::chrono::steady_clock;

double setting(const char* name, double fallback) {
    const char* text = std::getenv(name);
    return text != nullptr ? std::atof(text) : fallback;
}

// A scripted player: flies along its heading and keeps asking for the
// chunks of its view box.
struct Flyer {
    std::unique_ptr<HeadlessClient> client;
    glm::dvec3 position{0};
    glm::dvec3 heading{0};
    bool placed = false;
    glm::dvec3 start{0};       // where it joined
    glm::dvec3 flightFrom{0};  // where the flight began
    double cruise = 0;   // the height it flies at
    glm::ivec3 boxChunk{INT32_MAX};
    size_t resyncsSeen = 0;

    // Shared with the reading thread.
    std::mutex mutex;
    std::map<std::tuple<int, int, int>, Clock::time_point> asked;  // pending requests
    std::map<std::tuple<int, int, int>, bool> have;                // chunks received or asked, in the box
    std::vector<float> latencies;                                   // ms, flight
    std::vector<float> joinLatencies;                               // ms, join and spread
    Clock::time_point flightStart = Clock::time_point::max();       // requests from here are the flight's
    size_t latenciesReported = 0;                                   // by the progress lines
    Clock::time_point lastState = Clock::now();
    double longestGapMs = 0;
    double longestFlightGapMs = 0;  // the same, counted from the flight's start
    uint64_t chunks = 0;
    uint64_t abandoned = 0;  // requests left behind unanswered as the box moved on
    uint64_t refused = 0;    // requests the server refused
};

// Flyers rise to this height first (no faster than a fall, which the server
// allows), above the highest hills and their trees, then fly level. The
// server refuses moves into solid ground (noclip or not): a flyer it puts
// back climbs a little higher before it flies on, rather than fly into the
// same hill again and again.
constexpr double cruiseHeight = 96;
constexpr double climbStep = 0.25;
constexpr double climbOnCorrection = 8;

int floorChunk(double c) { return int(std::floor(c / 16.0)); }

void observe(Flyer& flyer, uint64_t ownId, uint32_t type, const Bytes& payload) {
    const Clock::time_point now = Clock::now();
    if (type == uint32_t(Protocol::MessageType::ChunkData)) {
        Protocol::ChunkDataPayload chunk;
        int result = 0;
        uint64_t length = 0;
        if (!Protocol::inflateChunkData(payload.data(), payload.size(), chunk, result, length)) return;
        const auto key = std::make_tuple(chunk.x >> 4, chunk.y >> 4, chunk.z >> 4);
        std::lock_guard lock(flyer.mutex);
        ++flyer.chunks;
        auto found = flyer.asked.find(key);
        if (found == flyer.asked.end()) return;
        const float ms = float(std::chrono::duration<double, std::milli>(now - found->second).count());
        (found->second >= flyer.flightStart ? flyer.latencies : flyer.joinLatencies).push_back(ms);
        flyer.asked.erase(found);
        return;
    }
    if (type == uint32_t(Protocol::MessageType::ProtocolError)) {
        // A request the server refused (out of its reach, as a flyer it held
        // back sees farther ahead) is never answered: no longer waited for.
        int x = 0, y = 0, z = 0;
        const std::string text(payload.begin(), payload.end());
        if (std::sscanf(text.c_str(), "chunk request out of reach: %d %d %d", &x, &y, &z) != 3) return;
        std::lock_guard lock(flyer.mutex);
        flyer.refused += flyer.asked.erase(std::make_tuple(x >> 4, y >> 4, z >> 4));
        return;
    }
    if (type != uint32_t(Protocol::MessageType::EntityMessage) || payload.size() != 8 + Player::stateMessageSize) return;
    uint64_t entity = 0;
    deserialize(payload.data(), 8, entity);
    if (entity != ownId) return;
    std::lock_guard lock(flyer.mutex);
    const double gap = std::chrono::duration<double, std::milli>(now - flyer.lastState).count();
    flyer.longestGapMs = std::max(flyer.longestGapMs, gap);
    if (now > flyer.flightStart) {
        // The part of the gap within the flight.
        const Clock::time_point from = std::max(flyer.lastState, flyer.flightStart);
        flyer.longestFlightGapMs =
            std::max(flyer.longestFlightGapMs, std::chrono::duration<double, std::milli>(now - from).count());
    }
    flyer.lastState = now;
}

// Asks for the chunks of the view box that entered it, nearest first, and
// forgets those that left it (beyond a margin of one chunk).
void requestBox(Flyer& flyer, int view) {
    const glm::ivec3 here(floorChunk(flyer.position.x), floorChunk(flyer.position.y), floorChunk(flyer.position.z));
    if (here == flyer.boxChunk) return;
    flyer.boxChunk = here;
    const int viewZ = std::min(view, 8);
    std::vector<std::pair<int, glm::ivec3>> wanted;
    {
        std::lock_guard lock(flyer.mutex);
        for (auto it = flyer.have.begin(); it != flyer.have.end();) {
            const auto [x, y, z] = it->first;
            if (std::abs(x - here.x) > view + 1 || std::abs(y - here.y) > view + 1 || std::abs(z - here.z) > viewZ + 1) {
                flyer.abandoned += flyer.asked.erase(it->first);
                it = flyer.have.erase(it);
            } else {
                ++it;
            }
        }
        for (int dx = -view; dx <= view; ++dx) {
            for (int dy = -view; dy <= view; ++dy) {
                for (int dz = -viewZ; dz <= viewZ; ++dz) {
                    const glm::ivec3 c = here + glm::ivec3(dx, dy, dz);
                    if (flyer.have.emplace(std::make_tuple(c.x, c.y, c.z), true).second) {
                        wanted.emplace_back(dx * dx + dy * dy + dz * dz, c);
                    }
                }
            }
        }
        std::sort(wanted.begin(), wanted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        const Clock::time_point now = Clock::now();
        for (const auto& [distance, c] : wanted) flyer.asked[std::make_tuple(c.x, c.y, c.z)] = now;
    }
    for (const auto& [distance, c] : wanted) flyer.client->sender().sendChunkRequest(16 * c.x, 16 * c.y, 16 * c.z);
}

float percentile(std::vector<float>& values, double q) {
    if (values.empty()) return 0;
    const size_t at = std::min(values.size() - 1, size_t(q * double(values.size())));
    std::nth_element(values.begin(), values.begin() + ptrdiff_t(at), values.end());
    return values[at];
}

}  // namespace

KB_BENCH(server_soak) {
    const int numPlayers = std::max(1, int(setting("KB_SOAK_PLAYERS", 32)));
    const double flight = setting("KB_SOAK_SECONDS", 300);
    const int view = std::clamp(int(setting("KB_SOAK_VIEW", 8)), 1, Settings::maxViewDistance);
    const long idleCap = long(setting("KB_SOAK_IDLE_CHUNKS", 20000));
    const int tickDelay = int(setting("KB_SOAK_TICK_DELAY_MS", 0));
    const double step = setting("KB_SOAK_SPEED", 4.3) / 62.5;

    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kettlebrim-soak-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "kettlebrim-server.conf") << "viewDistance=" << view << "\n";
    std::vector<std::string> accounts;
    for (int i = 0; i < numPlayers; ++i) accounts.push_back("flyer" + std::to_string(i));
    bench::prepareServerFolder(dir, accounts, true);  // flying (noclip) takes the permission
    bool up = false;
    const pid_t server = bench::startServer(dir,
                                            {{"KETTLEBRIM_IDLE_CHUNKS", std::to_string(idleCap)},
                                             {"KETTLEBRIM_TICK_DELAY_MS", std::to_string(tickDelay)}},
                                            up);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::create_directories(dir / "clients");
    std::filesystem::current_path(dir / "clients");  // the clients' saved servers go there
    std::vector<std::unique_ptr<Flyer>> flyers;
    for (int i = 0; i < numPlayers && up; ++i) {
        auto flyer = std::make_unique<Flyer>();
        up = false;
        // A server busy with the players before may not answer a log-in in
        // time: a few tries (the flight is what is measured).
        for (int attempt = 0; attempt < 3 && !up; ++attempt) {
            LoginResult result;
            flyer->client = std::make_unique<HeadlessClient>(
                "127.0.0.1", serverPort, PasswordAuthenticator("flyer" + std::to_string(i), "pw"), result);
            up = flyer->client->connected();
            if (!up) std::fprintf(stderr, "server_soak: flyer%d was not let in: %s\n", i, result.message.c_str());
        }
        if (!up) break;
        const double angle = 6.283185 * i / numPlayers;
        flyer->heading = glm::dvec3(std::cos(angle), std::sin(angle), 0.0);
        flyer->client->sendChat("/noclip on");  // the server moves no flyer by its physics
        // Gaps count from the log-in's end (a password check under load
        // takes a good part of a second, and is no gap in the state).
        flyer->lastState = Clock::now();
        Flyer* raw = flyer.get();
        const uint64_t id = flyer->client->playerId();
        flyer->client->setFrameObserver([raw, id](uint32_t type, const Bytes& payload) {
            observe(*raw, id, type, payload);
            return type == uint32_t(Protocol::MessageType::ChunkData);
        });
        flyers.push_back(std::move(flyer));
    }
    if (!up) {
        std::fprintf(stderr, "server_soak: the server did not start or refused a player\n%s\n",
                     bench::readText(dir / "stdout.txt").c_str());
        for (auto& flyer : flyers) flyer->client.reset();
        flyers.clear();
        std::filesystem::current_path(previous);
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
        std::filesystem::remove_all(dir);
        return;
    }

    const double spreadSpeed = setting("KB_SOAK_SPREAD_SPEED", 40);
    const double spreadStep = spreadSpeed / 62.5;
    // One tick of every flyer: a state message each and the view box asked
    // for as it moves; a flyer nearer its start than `spreadTo` flies at the
    // spread's speed.
    auto tickFlyers = [&](uint64_t tick, double spreadTo) {
        for (auto& flyerPointer : flyers) {
            Flyer& flyer = *flyerPointer;
            HeadlessClient& client = *flyer.client;
            if (!flyer.placed) {
                auto own = client.ownState();
                if (!own) continue;
                flyer.position = flyer.start = own->position;
                flyer.cruise = std::max(cruiseHeight, flyer.start.z);
                flyer.placed = true;
            }
            if (tick % 8 == 0) {
                // Where the server put us back (it refused a move): go on
                // from there (the client has acknowledged it already).
                HeadlessClient::Received seen = client.snapshot();
                if (seen.resyncs.size() > flyer.resyncsSeen) {
                    flyer.position = seen.resyncs.back().position;
                    flyer.cruise = std::max(flyer.cruise, flyer.position.z + climbOnCorrection);
                }
                flyer.resyncsSeen = seen.resyncs.size();
                client.clear();  // keeps the resyncs
            }
            if (flyer.position.z < flyer.cruise) {
                // Above the hills first, well within the server's allowance
                // for moves even when its ticks lag.
                flyer.position.z = std::min(flyer.cruise, flyer.position.z + climbStep);
            } else {
                const bool spreading = glm::length(glm::dvec2(flyer.position - flyer.start)) < spreadTo;
                flyer.position += flyer.heading * (spreading ? spreadStep : step);
            }
            PlayerStateMessage state;
            state.position = flyer.position;
            state.yaw = float(std::atan2(flyer.heading.x, flyer.heading.y));
            client.sendState(state);
            if (tick % 4 == 0) requestBox(flyer, view);
        }
    };
    kill(server, SIGUSR1);  // the idle maximum counts from here
    double peak = 0;        // resident MiB, sampled every second from here on

    // The spread: out along their headings until neighbours' boxes, a chunk
    // of slack around each, no longer meet.
    const double spreadRadius = spreadSpeed > 0 && numPlayers > 1
                                    ? 16.0 * (2 * view + 3) / (2 * std::sin(3.14159265358979 / numPlayers))
                                    : 0;
    const double spreadLimit = 60 + 4 * spreadRadius / std::max(spreadSpeed, 1.0);
    // Out, and served: the flight starts once no request is a second old, so
    // that it measures service at walking speed, not what the spread left.
    auto spreadOut = [&] {
        const Clock::time_point secondAgo = Clock::now() - std::chrono::seconds(1);
        for (auto& flyer : flyers) {
            if (!flyer->placed || glm::length(glm::dvec2(flyer->position - flyer->start)) < spreadRadius) return false;
            std::lock_guard lock(flyer->mutex);
            for (const auto& [chunk, asked] : flyer->asked) {
                if (asked < secondAgo) return false;
            }
        }
        return true;
    };
    const auto spreadStart = Clock::now();
    auto next = spreadStart;
    uint64_t tick = 0;
    bool spread = spreadRadius <= 0;
    for (; !spread && bench::secondsSince(spreadStart) < spreadLimit; ++tick) {
        // Once a second: the check walks every pending request under the
        // locks the clients' readers take for each chunk.
        if (tick % 62 == 0) {
            peak = std::max(peak, bench::residentMiB(server));
            spread = spreadOut();
        }
        tickFlyers(tick, spreadRadius);
        next += std::chrono::milliseconds(16);
        std::this_thread::sleep_until(next);
    }
    const double spreadSeconds = bench::secondsSince(spreadStart);
    if (spreadRadius > 0) {
        std::fprintf(stderr, "server_soak: spread to %.0f blocks %s after %.0f s\n", spreadRadius,
                     spread ? "reached" : "NOT reached", spreadSeconds);
    }

    // The flight: at walking speed; memory sampled every second.
    std::vector<std::pair<double, double>> resident;
    const auto start = Clock::now();
    for (auto& flyer : flyers) {
        std::lock_guard lock(flyer->mutex);
        flyer->flightStart = start;
        flyer->flightFrom = flyer->position;
    }
    const double cpuStart = bench::cpuSeconds(server);
    next = start;
    double windowStart = 0, windowCpu = cpuStart;
    for (uint64_t flightTick = 0; bench::secondsSince(start) < flight; ++flightTick, ++tick) {
        if (flightTick % 62 == 0) resident.emplace_back(bench::secondsSince(start), bench::residentMiB(server));
        if (flightTick % 625 == 0 && flightTick > 0) {
            // Progress on stderr every ten seconds: the latencies of the
            // chunks that arrived meanwhile.
            std::vector<float> recent;
            for (auto& flyer : flyers) {
                std::lock_guard lock(flyer->mutex);
                recent.insert(recent.end(), flyer->latencies.begin() + ptrdiff_t(flyer->latenciesReported),
                              flyer->latencies.end());
                flyer->latenciesReported = flyer->latencies.size();
            }
            const size_t arrived = recent.size();
            const double now = bench::secondsSince(start), cpu = bench::cpuSeconds(server);
            std::fprintf(stderr, "server_soak: %3.0f s: %6.0f MiB, %zu chunks, latency p50 %.0f ms, p99 %.0f ms, cores %.2f\n",
                         bench::secondsSince(start), resident.back().second, arrived, percentile(recent, 0.5),
                         percentile(recent, 0.99), (cpu - windowCpu) / (now - windowStart));
            windowStart = now;
            windowCpu = cpu;
        }
        tickFlyers(tick, 0);
        next += std::chrono::milliseconds(16);
        std::this_thread::sleep_until(next);
    }
    const double elapsed = bench::secondsSince(start);
    const double coresBusy = (bench::cpuSeconds(server) - cpuStart) / elapsed;
    resident.emplace_back(elapsed, bench::residentMiB(server));

    double idleMax = 0, idleLimit = 0;
    const std::string log = bench::freshChunkReport(server, dir / "kettlebrim-server.log");
    if (const size_t at = log.rfind("Chunks: "); at != std::string::npos) {
        std::sscanf(log.c_str() + at, "Chunks: %*u in memory, %*u idle, at most %lf idle since the last report (limit %lf)",
                    &idleMax, &idleLimit);
    }

    std::vector<float> latencies, joinLatencies;
    double longestGap = 0, longestFlightGap = 0, shortestFlight = 1e300;
    uint64_t chunks = 0, abandoned = 0, refused = 0, waiting = 0, resyncs = 0, resyncsMostOfOne = 0, cutOff = 0;
    const Clock::time_point end = Clock::now();
    for (auto& flyer : flyers) {
        std::lock_guard lock(flyer->mutex);
        latencies.insert(latencies.end(), flyer->latencies.begin(), flyer->latencies.end());
        joinLatencies.insert(joinLatencies.end(), flyer->joinLatencies.begin(), flyer->joinLatencies.end());
        // A player still waiting for its state counts until now.
        const double sinceLastState = std::chrono::duration<double, std::milli>(end - flyer->lastState).count();
        longestGap = std::max({longestGap, flyer->longestGapMs, sinceLastState});
        const Clock::time_point flightFrom = std::max(flyer->lastState, flyer->flightStart);
        longestFlightGap = std::max({longestFlightGap, flyer->longestFlightGapMs,
                                     std::chrono::duration<double, std::milli>(end - flightFrom).count()});
        chunks += flyer->chunks;
        abandoned += flyer->abandoned;
        refused += flyer->refused;
        for (const auto& [chunk, asked] : flyer->asked) waiting += end - asked > std::chrono::seconds(1);
        resyncs += flyer->resyncsSeen;
        resyncsMostOfOne = std::max<uint64_t>(resyncsMostOfOne, flyer->resyncsSeen);
    }
    for (auto& flyer : flyers) {
        // Outside the flyer's lock: the client's reader takes it under its own.
        cutOff += flyer->client->snapshot().disconnected;
        shortestFlight = std::min(shortestFlight, glm::length(glm::dvec2(flyer->position - flyer->flightFrom)));
    }
    // Every player leaves; the server gets time to free what they held.
    for (auto& flyer : flyers) flyer->client->logout();
    // The clients first: their reading threads see into the flyers.
    for (auto& flyer : flyers) flyer->client.reset();
    flyers.clear();
    std::filesystem::current_path(previous);
    std::this_thread::sleep_for(std::chrono::seconds(int(setting("KB_SOAK_SETTLE_SECONDS", 20))));
    const double afterLeft = bench::residentMiB(server);
    // What the server still holds then: chunks in memory and idle ones.
    double chunksAfterLeft = -1, idleAfterLeft = -1;
    const std::string settled = bench::freshChunkReport(server, dir / "kettlebrim-server.log");
    if (const size_t at = settled.rfind("Chunks: "); at != std::string::npos) {
        std::sscanf(settled.c_str() + at, "Chunks: %lf in memory, %lf idle", &chunksAfterLeft, &idleAfterLeft);
    }
    kill(server, SIGINT);
    waitpid(server, nullptr, 0);

    for (const auto& [at, mib] : resident) peak = std::max(peak, mib);
    const double span = std::min(120.0, elapsed / 2);
    double growth = 0;
    for (const auto& [at, mib] : resident) {
        if (at < elapsed - span) continue;
        if (elapsed - at > 0) growth = (resident.back().second - mib) / (elapsed - at) * 60.0;
        break;
    }
    bench::report("soak_rss_mb_max", peak);
    bench::report("soak_rss_growth_mb_per_min_last_2min", growth);
    bench::report("soak_idle_chunks_max", idleMax);
    bench::report("soak_idle_chunks_limit", idleLimit);
    bench::report("soak_rss_mb_after_players_left", afterLeft);
    bench::report("soak_chunks_in_memory_after_players_left", chunksAfterLeft);
    bench::report("soak_idle_chunks_after_players_left", idleAfterLeft);
    bench::report("soak_chunk_latency_p50_ms", percentile(latencies, 0.5));
    bench::report("soak_chunk_latency_p99_ms", percentile(latencies, 0.99));
    bench::report("soak_join_spread_chunk_latency_p50_ms", percentile(joinLatencies, 0.5));
    bench::report("soak_join_spread_chunk_latency_p99_ms", percentile(joinLatencies, 0.99));
    bench::report("soak_spread_seconds", spreadSeconds);
    bench::report("soak_state_gap_max_ms", longestGap);
    bench::report("soak_flight_state_gap_max_ms", longestFlightGap);
    bench::report("soak_server_cores_busy", coresBusy);
    bench::report("soak_chunks_received", double(chunks));
    // Honesty checks: how far the slowest flyer got (speed x time when none
    // was held back), requests never answered (dropped when their chunk
    // left the box, or waiting over a second at the end: not in the
    // latencies) and the server's corrections of the flyers' moves.
    bench::report("soak_flight_min_blocks", shortestFlight);
    bench::report("soak_requests_abandoned", double(abandoned));
    bench::report("soak_requests_refused", double(refused));
    bench::report("soak_requests_waiting_over_1s_at_end", double(waiting));
    bench::report("soak_position_corrections", double(resyncs));
    bench::report("soak_position_corrections_most_of_one_player", double(resyncsMostOfOne));
    // Connections the server closed during the flight.
    bench::report("soak_players_cut_off", double(cutOff));
    if (std::getenv("KB_SOAK_KEEP") == nullptr) std::filesystem::remove_all(dir);
}
