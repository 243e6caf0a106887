#pragma once
// Two-dimensional gradient noise sampled at integer columns: one random
// gradient direction per point of a 16-column lattice, blended with the
// quintic fade, summed over octaves into a value near 0..1.
//
// Floating point: everything is single precision except where noted; the
// gradient of an angle is (sin, cos) evaluated in double precision on the
// float angle and rounded to float. See docs/worldgen.md.
//
// Not thread-safe: the angle cache grows on lookups, so the owner serialises
// every call (the terrain generator holds its noise lock).
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "WorldGen/HashNode.h"

class Perlin2D {
public:
    struct Gradient {
        float angle;
        float sin, cos;
    };
    // The cache is cleared whenever it would grow past this many lattice
    // points; the angles are pure functions of the seed, so this only costs
    // recomputation.
    static constexpr size_t maxCachedAngles = 1 << 16;

    explicit Perlin2D(HashNode node) : node(node) {}

    // Lattice point (cx, cy), both multiples of 16 taken as unsigned numbers.
    float getAngleAt(unsigned int cx, unsigned int cy) { return getGradientAt(cx, cy).angle; }
    Gradient getGradientAt(unsigned int cx, unsigned int cy);

    // x·sin(angle) + y·cos(angle).
    static float evaluateVector(float x, float y, float angle);
    static float evaluateVector(float x, float y, const Gradient& g) { return x * g.sin + y * g.cos; }
    // Blend of a and b with weight smoothstep(t), never overshooting b.
    static float interpolate(float a, float b, float t);
    // The blend with a weight already smoothed.
    static float blend(float a, float b, float w);

    // One octave at column (x, y).
    float sample(int x, int y);
    // One octave from the gradients of the four corners of (x, y)'s lattice
    // cell: (c, d), (c+16, d), (c, d+16), (c+16, d+16).
    static float sampleWith(int x, int y, const Gradient& g00, const Gradient& g10, const Gradient& g01,
                            const Gradient& g11);
    float sampleFractal(int x, int y, int octaves, double scaleFactor, double amplitudeFactor);

    static Gradient gradientOfAngle(float angle);
    size_t cachedAngles() const { return angles.size(); }
    // Approximate heap bytes of the angle cache.
    size_t cacheBytes() const;

private:
    HashNode node;
    std::unordered_map<uint64_t, Gradient> angles;
};
