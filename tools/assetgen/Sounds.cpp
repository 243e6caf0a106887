// The machine sounds of "assets/sounds": 16-bit mono PCM WAV files (a
// 16-byte format chunk, then the data) of a few seconds each, made to loop:
// every tone has a whole number of periods in the clip, noise is filtered
// round the loop, and events that run past the end continue at its start.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <vector>

#include "Canvas.h"
#include "Generators.h"

namespace {

constexpr int rate = 22050;
constexpr float pi = 3.14159265f;

using Clip = std::vector<float>;

// White noise smoothed by a one-pole low-pass run twice round the loop, so
// the filter's state at the end matches the start.
Clip loopedNoise(int n, uint32_t seed, float smoothing) {
    Clip white(n), out(n);
    for (int i = 0; i < n; ++i) white[i] = noiseAt(seed, i, 0) * 2 - 1;
    float state = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < n; ++i) out[i] = state += (white[i] - state) * smoothing;
    return out;
}

// A sine whose frequency is rounded to a whole number of periods per clip.
float loopTone(int n, int i, float hz) {
    const float cycles = std::round(hz * float(n) / float(rate));
    return std::sin(2 * pi * cycles * float(i) / float(n));
}

// Adds a decaying burst at `start`, wrapping round the end of the clip.
void addEvent(Clip& clip, int start, int length, const std::function<float(int)>& shape) {
    const int n = int(clip.size());
    for (int i = 0; i < length; ++i) clip[(start + i) % n] += shape(i);
}

Clip fire() {
    const int n = rate * 3;
    Clip c = loopedNoise(n, 1, 0.05f);
    const Clip hiss = loopedNoise(n, 2, 0.6f);
    for (int i = 0; i < n; ++i) c[i] = c[i] * 1.6f + hiss[i] * 0.08f * (0.7f + 0.3f * loopTone(n, i, 0.7f));
    for (int k = 0; k < 70; ++k) {
        const int at = int(hashAt(3, k, 0) % uint32_t(n));
        const float loud = 0.25f + 0.5f * noiseAt(4, k, 0);
        const int len = 200 + int(hashAt(5, k, 0) % 500);
        addEvent(c, at, len, [&, k, loud, len](int i) {
            const float env = std::exp(-float(i) / (float(len) * 0.15f));
            return loud * env * (noiseAt(6 + k, i, 0) * 2 - 1);
        });
    }
    return c;
}

Clip macerator() {
    const int n = rate * 2;
    Clip c(n);
    const Clip grit = loopedNoise(n, 11, 0.35f);
    for (int i = 0; i < n; ++i) {
        const float motor = 0.35f * loopTone(n, i, 110) + 0.2f * loopTone(n, i, 220) + 0.1f * loopTone(n, i, 330);
        const float chew = 0.55f + 0.45f * loopTone(n, i, 4);  // the rotor's teeth biting
        c[i] = motor * (0.8f + 0.2f * loopTone(n, i, 8)) + grit[i] * 0.9f * chew;
    }
    return c;
}

Clip combustion() {
    const int n = rate * 2;
    Clip c(n);
    const Clip rumble = loopedNoise(n, 21, 0.02f);
    const int firings = 28;  // 14 per second
    for (int k = 0; k < firings; ++k) {
        const int at = k * n / firings;
        const float loud = 0.7f + 0.3f * noiseAt(22, k, 0);
        addEvent(c, at, 1200, [loud](int i) {
            const float t = float(i) / float(rate);
            return loud * std::exp(-t * 45) * std::sin(2 * pi * 70 * t) * 0.9f;
        });
    }
    for (int i = 0; i < n; ++i) c[i] += rumble[i] * 3.0f + 0.12f * loopTone(n, i, 42);
    return c;
}

Clip chemicalReactor() {
    const int n = rate * 3;
    Clip c = loopedNoise(n, 31, 0.2f);
    for (float& s : c) s *= 0.25f;
    for (int k = 0; k < 45; ++k) {
        const int at = int(hashAt(32, k, 0) % uint32_t(n));
        const float pitch = 300 + 500 * noiseAt(33, k, 0);
        const float loud = 0.2f + 0.35f * noiseAt(34, k, 0);
        addEvent(c, at, 2400, [pitch, loud](int i) {
            const float t = float(i) / float(rate);
            const float rising = pitch * (1 + 2.5f * t);  // a bubble's pitch rises as it shrinks
            return loud * std::exp(-t * 28) * std::sin(2 * pi * rising * t);
        });
    }
    for (int i = 0; i < n; ++i) c[i] += 0.08f * loopTone(n, i, 55);
    return c;
}

// Scales to a fixed peak and writes RIFF/WAVE with a 16-byte format chunk.
bool writeWav(const std::string& path, const Clip& clip) {
    float peak = 1e-6f;
    for (float s : clip) peak = std::max(peak, std::abs(s));
    std::vector<int16_t> samples(clip.size());
    for (size_t i = 0; i < clip.size(); ++i) samples[i] = int16_t(std::lround(clip[i] / peak * 0.7f * 32767));

    std::ofstream out(path, std::ios::binary);
    if (!out) return false;
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVE", 4);
    out.write("fmt ", 4);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    out.write(reinterpret_cast<const char*>(samples.data()), dataBytes);
    return bool(out);
}

}  // namespace

bool writeSounds(const std::string& out) {
    std::filesystem::create_directories(out + "/sounds");
    const std::pair<const char*, Clip> sounds[] = {
        {"fire", fire()}, {"macerator", macerator()}, {"combustion", combustion()}, {"chemicalReactor", chemicalReactor()}};
    for (const auto& [name, clip] : sounds) {
        const std::string path = out + "/sounds/" + name + ".wav";
        if (!writeWav(path, clip)) return failedToWrite(path);
    }
    return true;
}
