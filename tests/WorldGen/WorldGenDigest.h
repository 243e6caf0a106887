#pragma once
// The chunks of the determinism digest: 10 × 10 chunk columns across the
// corner of four regions where the digest seed has oak and birch forest,
// desert and mountains, at ten heights from the mantle to the sky.
#include <array>
#include <vector>

#include "WorldGenFixture.h"

namespace test {

constexpr uint64_t digestSeed = 0x4b657474;
extern const char* const pinnedDigest;

std::vector<std::array<int, 3>> digestChunkOrigins();

}  // namespace test
