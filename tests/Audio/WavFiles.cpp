/*
 * Builds RIFF WAVE files in memory from WavParts, writing every number little-endian through two
 * helpers; toneWav fills the samples with a sine tone and hands them to wavBytes.
 */
#include "WavFiles.h"

#include <cmath>

namespace test {

namespace {
void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}
void put16(std::string& s, uint16_t v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8));
}
}  // namespace

std::string wavBytes(const WavParts& p) {
    std::string body = "WAVE";
    body += "fmt ";
    put32(body, p.formatSize);
    put16(body, 1);
    put16(body, p.channels);
    put32(body, p.sampleRate);
    // Byte rate and block align follow from the parts: the defaults give 22050 × 1 × 16 / 8 =
    // 44100 and 2.
    put32(body, p.sampleRate * p.channels * p.bits / 8);
    put16(body, uint16_t(p.channels * p.bits / 8));
    put16(body, p.bits);
    if (p.formatSize > 16) body.append(p.formatSize - 16, '\0');
    if (p.formatSize & 1) body.push_back('\0');
    for (const auto& [id, bytes] : p.chunksBeforeData) {
        body += id;
        put32(body, uint32_t(bytes.size()));
        body += bytes;
        if (bytes.size() & 1) body.push_back('\0');
    }
    body += p.dataId;
    // A dataSize of zero or more is written as given, even when it differs from the length of the
    // samples that follow.
    put32(body, p.dataSize < 0 ? uint32_t(p.samples.size()) : uint32_t(p.dataSize));
    body += p.samples;
    std::string file = "RIFF";
    put32(file, uint32_t(body.size()));
    return file + body;
}

std::string toneWav(double seconds, double hz) {
    WavParts p;
    const int n = int(seconds * p.sampleRate);
    // The default samples are eight filler bytes and must be removed before the tone is written.
    p.samples.clear();
    for (int i = 0; i < n; ++i) {
        const auto v = int16_t(std::lround(12000 * std::sin(2 * M_PI * hz * i / p.sampleRate)));
        put16(p.samples, uint16_t(v));
    }
    return wavBytes(p);
}

}  // namespace test
