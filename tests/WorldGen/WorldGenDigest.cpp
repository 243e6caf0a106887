#include "WorldGenDigest.h"

namespace test {

const char* const pinnedDigest = "e0d0d835b2f60e8d29c048a53e247ab966cc66f553df05775a61b290206e8a7b";

std::vector<std::array<int, 3>> digestChunkOrigins() {
    std::vector<std::array<int, 3>> origins;
    for (int z : {-176, -144, -128, -112, -48, -16, 0, 16, 32, 256}) {
        for (int j = 0; j < 10; ++j) {
            for (int i = 0; i < 10; ++i) origins.push_back({-3584 - 80 + 16 * i, -4096 - 80 + 16 * j, z});
        }
    }
    return origins;
}

}  // namespace test
