#pragma once
// Small WAV files built byte by byte, for the reader's tests.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace test {

struct WavParts {
    uint16_t channels = 1;
    uint16_t bits = 16;
    uint32_t sampleRate = 22050;
    uint32_t formatSize = 16;  // 18 adds a zero extension size
    std::vector<std::pair<std::string, std::string>> chunksBeforeData;  // id, bytes (pad added when odd)
    std::string dataId = "data";
    std::string samples = std::string(8, '\x11');
    int64_t dataSize = -1;  // the written size; -1 for the samples' length
};

std::string wavBytes(const WavParts& parts);

// A mono 16-bit tone of `seconds`, a whole number of periods long.
std::string toneWav(double seconds, double hz);

}  // namespace test
