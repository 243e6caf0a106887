#include "WorldGenDigest.h"

namespace test {

// Changed when tunnels began to carve the whole chunk at origin z 16 (up to
// z 31) instead of stopping at z 16, and decorations stopped standing on the
// cells that carving removes: the mountains among these chunks lost cells
// above z 16 to caves.
const char* const pinnedDigest = "94ec37fc7cf3e7b26aa2b73ea0d4ebcd0048dbda0191e44817f10e649465f544";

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
