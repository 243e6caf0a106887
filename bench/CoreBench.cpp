/*
 * Two core benchmarks. One measures SHA-256 throughput over a 64 MiB buffer. The other measures
 * the encode and decode time of 20,000 entity-like records through the serial functions, keeping
 * the best of five rounds and checking the round trip before it reports.
 */
#include <algorithm>
#include <vector>

#include "Bench.h"
#include "Core/SHA256.h"
#include "Core/Serial.h"

KB_BENCH(sha256) {
    std::vector<uint8_t> data(64 << 20);
    // The buffer is filled before the clock starts, so only the hashing is timed.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131);
    auto start = std::chrono::steady_clock::now();
    SHA256::Digest digest = SHA256::of(data.data(), data.size());
    double seconds = bench::secondsSince(start);
    // Without this the unused digest, and with it the hashing, could be dropped by the optimiser.
    bench::keep(digest);
    bench::report("sha256_mb_per_s", double(data.size()) / (1 << 20) / seconds);
}

namespace {
// A record shaped like a saved entity: id, name, position, flags and a table.
struct Record {
    uint64_t id;
    std::string name;
    int32_t x, y, z;
    bool active;
    std::vector<int32_t> values;
};
}

KB_BENCH(records) {
    constexpr int count = 20000;
    std::vector<Record> records(count);
    for (int i = 0; i < count; ++i) {
        records[i] = {uint64_t(i) * 7919, "entity" + std::to_string(i), i, -i, i * 3, i % 2 == 0,
                      {i, i + 1, i + 2, i + 3, i + 4, i + 5, i + 6, i + 7}};
    }
    // Best of several rounds: the first touches fresh memory pages.
    Bytes bytes;
    double encodeSeconds = 1e9, decodeSeconds = 1e9;
    std::vector<Record> decoded(count);
    // position outlives the loop so the check below sees where the last round's decoding stopped.
    uint64_t position = 0;
    for (int round = 0; round < 5; ++round) {
        bytes.clear();
        auto start = std::chrono::steady_clock::now();
        for (const Record& r : records) serializeInto(bytes, r.id, r.name, r.x, r.y, r.z, r.active, r.values);
        encodeSeconds = std::min(encodeSeconds, bench::secondsSince(start));

        position = 0;
        start = std::chrono::steady_clock::now();
        for (Record& r : decoded) {
            position += deserialize(bytes.data() + position, bytes.size() - position, r.id, r.name, r.x, r.y, r.z,
                                    r.active, r.values);
        }
        decodeSeconds = std::min(decodeSeconds, bench::secondsSince(start));
    }
    // Decoding must consume exactly the encoded bytes and give back the last name; otherwise the
    // process exits with 1.
    if (position != bytes.size() || decoded.back().name != records.back().name) {
        std::fprintf(stderr, "records: round trip failed\n");
        std::exit(1);
    }
    bench::report("record_20k_encode_us", encodeSeconds * 1e6);
    bench::report("record_20k_decode_us", decodeSeconds * 1e6);
}
