/*
 * Gradient noise on a 16-column lattice. getGradientAt hashes a lattice point to an angle and
 * caches its sine and cosine. sample finds the four corners of a column's cell, and sampleWith
 * dots each corner's gradient with the offset from that corner and blends the results with the
 * smoothstep of the position. sampleFractal adds octaves sampled at columns divided by a growing
 * scale and maps the sum to near 0..1.
 */
#include "WorldGen/Perlin2D.h"

#include <cmath>
#include <cstdint>

#include "Core/MathUtil.h"

namespace {
// floor() as an int, held to the int range (odd scale factors could leave it).
int floorToInt(double v) {
    // NaN compares unequal to itself and maps to 0.
    if (!(v == v)) return 0;
    double f = std::floor(v);
    if (f <= -2147483648.0) return INT32_MIN;
    if (f >= 2147483647.0) return INT32_MAX;
    return int(f);
}
}

Perlin2D::Gradient Perlin2D::gradientOfAngle(float angle) {
    return {angle, float(std::sin(double(angle))), float(std::cos(double(angle)))};
}

Perlin2D::Gradient Perlin2D::getGradientAt(unsigned int cx, unsigned int cy) {
    uint64_t key = uint64_t(cx) << 32 | cy;
    auto found = angles.find(key);
    if (found != angles.end()) return found->second;
    // The low 16 bits give the angle u·6.28/65535: u = 32768 gives about 3.14, and u = 65535 gives
    // 6.28.
    uint64_t u = node[key] & 0xffff;
    float angle = float(double(u) * 6.28 / 65535.0);
    // The whole cache is dropped at once, and lookups refill it.
    if (angles.size() >= maxCachedAngles) angles.clear();
    Gradient g = gradientOfAngle(angle);
    angles.emplace(key, g);
    return g;
}

float Perlin2D::evaluateVector(float x, float y, float angle) { return evaluateVector(x, y, gradientOfAngle(angle)); }

float Perlin2D::blend(float a, float b, float w) {
    // When a and b lie on opposite sides of zero, or one of them is zero, the plain weighted sum
    // is used.
    if ((a <= 0 && 0 <= b) || (b <= 0 && 0 <= a)) return (1 - w) * a + w * b;
    if (w == 1) return b;
    float x = a + w * (b - a);
    // With w ≤ 1 the result is held on a's side of b, so rounding never carries it past b: a = 1,
    // b = 3, w = 0.5 gives 2.
    if ((w > 1) == (b > a)) return x > b ? x : b;
    return x < b ? x : b;
}

float Perlin2D::interpolate(float a, float b, float t) { return blend(a, b, smoothstep(t)); }

float Perlin2D::sampleWith(int x, int y, const Gradient& g00, const Gradient& g10, const Gradient& g01,
                           const Gradient& g11) {
    // The position in the cell: x = 20 gives 4/16 = 0.25, and x = −1 gives 15/16, because & works
    // on the two's-complement bits.
    float tx = float(x & 15) * 0.0625f;
    float ty = float(y & 15) * 0.0625f;
    float a = evaluateVector(-tx, -ty, g00);
    float b = evaluateVector(1 - tx, -ty, g10);
    float c = evaluateVector(-tx, 1 - ty, g01);
    float d = evaluateVector(1 - tx, 1 - ty, g11);
    float sx = smoothstep(tx);
    float lower = blend(a, b, sx);
    float upper = blend(c, d, sx);
    return blend(lower, upper, smoothstep(ty));
}

float Perlin2D::sample(int x, int y) {
    // Corners wrap as unsigned numbers at the ends of the coordinate range.
    uint32_t c = uint32_t(x) & ~15u, d = uint32_t(y) & ~15u;
    return sampleWith(x, y, getGradientAt(c, d), getGradientAt(c + 16, d), getGradientAt(c, d + 16),
                      getGradientAt(c + 16, d + 16));
}

float Perlin2D::sampleFractal(int x, int y, int octaves, double scaleFactor, double amplitudeFactor) {
    float scale = 1, amplitude = 1, sum = 0;
    for (int i = 0; i < octaves; ++i) {
        double s = scale;
        // Floor division, so x = −3 at scale 2 samples column −2.
        int sx = floorToInt(x / s), sy = floorToInt(y / s);
        sum += sample(sx, sy) * amplitude;
        scale = float(s * scaleFactor);
        amplitude = float(amplitude * amplitudeFactor);
    }
    // The sum of octaves weighted 1, ½, ¼, … shifted and halved into about 0..1.
    return 0.5f * (sum + 1);
}

size_t Perlin2D::cacheBytes() const {
    // Node of key, value and next pointer, plus one bucket pointer.
    return angles.size() * (sizeof(uint64_t) + sizeof(Gradient) + 2 * sizeof(void*)) +
           angles.bucket_count() * sizeof(void*);
}
