/*
 * Maps each column cell to a biome and caches the samples it draws from the allocator's node, one
 * per diagonal cell. at rounds the column down to its cell and returns steppe near the origin.
 * Otherwise it reads sample, which first looks the key up under a shared lock and only on a miss
 * takes the lock exclusively, looks again and inserts.
 */
#include "WorldGen/BiomeAllocator.h"

#include <mutex>

#include "WorldGen/WorldGenerator.h"

BiomeAllocator::BiomeAllocator(WorldGenerator& generator)
    : generator(generator),
      node(generator.getRootNode()(0x5753d65ee3ebcb69ull)),
      oakForest(2, 5, "main:oysterMushroom", 3, 13, "main:oakLog", 2, 4),
      birchForest(4, 10, "main:agaricMushroom", 10, 25, "main:birchLog", 2, 4) {}

Biome* BiomeAllocator::at(int x, int y) {
    uint32_t cx = uint32_t(x) & ~15u, cy = uint32_t(y) & ~15u;
    // Unsigned wrap lets one test cover both signs: cx ∈ [−63, 63]. With 16-aligned origins that
    // is −48..48, so columns −48..63 on each axis. For example, x = −50 rounds down to −64, which
    // wraps past 126 and is not steppe.
    if (cx + 63 <= 126 && cy + 63 <= 126) return &steppe;
    // The sum and difference of the origins, shifted down 9 bits, index strips 512 wide along the
    // two diagonals. The pair is packed into one key, with the sum in the high half. The unsigned
    // arithmetic wraps instead of overflowing.
    uint64_t key = uint64_t((cx + cy) >> 9) << 32 | ((cx - cy) >> 9);
    // Cumulative thresholds: 20% desert, 10% steppe, 5% mountains, 25% birch forest, 10% hills,
    // 30% oak forest.
    uint64_t d = sample(key) % 100;
    if (d < 20) return &desert;
    if (d < 30) return &steppe;
    if (d < 35) return &mountains;
    if (d < 60) return &birchForest;
    if (d < 70) return &hills;
    return &oakForest;
}

uint64_t BiomeAllocator::sample(uint64_t key) {
    if (std::optional<uint64_t> cached = sampleShared(key)) return *cached;
    return sampleExclusive(key);
}

std::optional<uint64_t> BiomeAllocator::sampleShared(uint64_t key) {
    std::shared_lock guard(lock);
    auto found = samples.find(key);
    if (found == samples.end()) return std::nullopt;
    return found->second;
}

uint64_t BiomeAllocator::sampleExclusive(uint64_t key) {
    std::unique_lock guard(lock);
    auto found = samples.find(key);
    if (found != samples.end()) return found->second;
    uint64_t value = node[key];
    // The map is cleared whole once it reaches maxCachedSamples keys; later lookups recompute from
    // node.
    if (samples.size() >= maxCachedSamples) samples.clear();
    samples.emplace(key, value);
    return value;
}

size_t BiomeAllocator::cacheBytes() const {
    std::shared_lock guard(lock);
    // An estimate, not a measurement: two 64-bit values and two pointers per entry, plus one
    // pointer per bucket.
    return samples.size() * (2 * sizeof(uint64_t) + 2 * sizeof(void*)) + samples.bucket_count() * sizeof(void*);
}
