/*
 * Tests Perlin2D against a direct computation. Lattice angles come from the low 16 bits of the
 * node's hash of the packed corner, and a sample blends the four corner dot products with smoothed
 * weights. Lattice points give zero, and negative columns use the cell below them. The fractal sum
 * adds octaves at halved coordinates and halved weights, then shifts and halves the total. Blend
 * is checked at its ends and for overshoot.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "Core/MathUtil.h"
#include "WorldGen/Perlin2D.h"

TEST(Perlin2D, AnglesComeFromTheLowBitsOfTheLatticeHash) {
    HashNode node(77);
    Perlin2D noise(node);
    // Corners include INT32_MIN and the largest multiple of 16 below INT32_MAX, testing the
    // unsigned packing of the key at both ends.
    for (auto [cx, cy] : {std::pair{0, 0}, {16, -32}, {-4096, 4080}, {INT32_MIN, INT32_MAX & ~15}}) {
        uint64_t key = uint64_t(uint32_t(cx)) << 32 | uint32_t(cy);
        // The low 16 bits, scaled by 6.28 / 65535 in double and rounded to float, give an angle in
        // 0..6.28; the exact equality depends on this order.
        float expected = float(double(node[key] & 0xffff) * 6.28 / 65535.0);
        EXPECT_EQ(noise.getAngleAt(unsigned(cx), unsigned(cy)), expected);
        Perlin2D::Gradient g = noise.getGradientAt(unsigned(cx), unsigned(cy));
        EXPECT_EQ(g.sin, float(std::sin(double(expected))));
        EXPECT_EQ(g.cos, float(std::cos(double(expected))));
        // evaluateVector(x, y, angle) is x·sin + y·cos, the dot product of the offset with the
        // gradient.
        EXPECT_EQ(Perlin2D::evaluateVector(0.25f, -0.5f, expected), 0.25f * g.sin + -0.5f * g.cos);
    }
}

TEST(Perlin2D, LatticePointsAreZero) {
    Perlin2D noise(HashNode(3));
    // Every point is a multiple of 16, so it is a lattice corner, where the offset to that corner
    // is zero.
    for (auto [x, y] : {std::pair{0, 0}, {16, -32}, {-4096, 4080}, {1 << 20, -(1 << 20)}}) {
        EXPECT_EQ(noise.sample(x, y), 0.0f) << x << ", " << y;
    }
}

TEST(Perlin2D, NegativeColumnsUseTheCellBelowThem) {
    Perlin2D noise(HashNode(3));
    // (-1, -1) lies in the lattice cell from (-16, -16), at fraction 15/16.
    float angles[4] = {noise.getAngleAt(unsigned(-16), unsigned(-16)), noise.getAngleAt(0, unsigned(-16)),
                       noise.getAngleAt(unsigned(-16), 0), noise.getAngleAt(0, 0)};
    // t = 15/16 = 0.9375 is where −1 falls in the cell from −16 to 0; the offset to the far
    // corners is 1 − t = 0.0625.
    const float t = 15 * 0.0625f;
    float a = Perlin2D::evaluateVector(-t, -t, angles[0]);
    float b = Perlin2D::evaluateVector(1 - t, -t, angles[1]);
    float c = Perlin2D::evaluateVector(-t, 1 - t, angles[2]);
    float d = Perlin2D::evaluateVector(1 - t, 1 - t, angles[3]);
    // Blends along x first (a with b, c with d), then along y, each through interpolate with
    // weight t.
    float expected = Perlin2D::interpolate(Perlin2D::interpolate(a, b, t), Perlin2D::interpolate(c, d, t), t);
    EXPECT_EQ(noise.sample(-1, -1), expected);
    // A nonzero value shows this check covers a real blend rather than a lattice point.
    EXPECT_NE(noise.sample(-1, -1), 0.0f);
}

TEST(Perlin2D, FractalSumsScaledOctaves) {
    Perlin2D noise(HashNode(11));
    // With zero octaves the sum is 0 and the result is 0.5·(0 + 1) = 0.5, with no angle read and
    // so none cached.
    EXPECT_EQ(noise.sampleFractal(5, 9, 0, 2.0, 0.5), 0.5f);
    EXPECT_EQ(noise.cachedAngles(), 0u);
    for (auto [x, y] : {std::pair{37, -91}, {-3, -3}, {1000, 77}}) {
        // Octave k samples floor(x / 2^k), which an arithmetic shift gives.
        float sum = 0;
        sum += noise.sample(x, y) * 1.0f;
        sum += noise.sample(x >> 1, y >> 1) * 0.5f;
        sum += noise.sample(x >> 2, y >> 2) * 0.25f;
        sum += noise.sample(x >> 3, y >> 3) * 0.125f;
        // Four octaves weighted 1, 0.5, 0.25 and 0.125, then the sum plus 1, halved. For x = −3
        // the shifts give −2, −1 and −1, which is floor division rather than truncation toward
        // zero.
        EXPECT_EQ(noise.sampleFractal(x, y, 4, 2.0, 0.5), 0.5f * (sum + 1));
    }
}

TEST(Perlin2D, BlendIsExactAtItsEnds) {
    struct Case {
        float a, b, w, expected;
    };
    const Case cases[] = {
        // Opposite signs: (1 − w)·a + w·b.
        {-0.3f, 0.7f, 0.3f, (1 - 0.3f) * -0.3f + 0.3f * 0.7f},
        {0.7f, -0.3f, 0.6f, (1 - 0.6f) * 0.7f + 0.6f * -0.3f},
        // A weight of exactly 1 gives b, even where a + (b − a) would not.
        {0.1f, 0.7f, 1.0f, 0.7f},
        {1e-8f, 3.3f, 1.0f, 3.3f},
        {2.0f, 6.0f, 0.25f, 3.0f},
        // Beyond 1 the value goes on past b.
        {1.0f, 2.0f, 1.5f, 2.5f},
    };
    for (const Case& c : cases) EXPECT_EQ(Perlin2D::blend(c.a, c.b, c.w), c.expected) << c.a << " " << c.b << " " << c.w;
    // interpolate is blend with the weight first passed through smoothstep.
    EXPECT_EQ(Perlin2D::interpolate(0.2f, 0.9f, 0.3f), Perlin2D::blend(0.2f, 0.9f, smoothstep(0.3f)));
    // Same-sign blends never overshoot b for weights up to 1.
    for (int i = 0; i <= 1000; ++i) {
        float w = float(i) / 1000;
        EXPECT_LE(Perlin2D::blend(0.1f, 0.7f, w), 0.7f);
        EXPECT_GE(Perlin2D::blend(-0.1f, -0.7f, w), -0.7f);
    }
}
