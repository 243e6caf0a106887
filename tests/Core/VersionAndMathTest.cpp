/*
 * Checks that Version orders by field value, converts to false only when all fields are zero and
 * prints as dotted decimals, and checks MathUtil's fade curve and two-dimensional blends against
 * exact values.
 */
#include <sstream>

#include <gtest/gtest.h>

#include "Core/MathUtil.h"
#include "Core/Version.h"

TEST(Version, OrderTruthAndPrinting) {
    // Fields compare as numbers, not as text, so minor 2 sorts before minor 10.
    EXPECT_LT((Version{1, 2, 3}), (Version{1, 10, 0}));
    EXPECT_GT((Version{1, 2, 3}), (Version{1, 2, 2}));
    EXPECT_GT((Version{2, 0, 0}), (Version{1, 255, 255}));
    EXPECT_EQ((Version{3, 4, 5}), (Version{3, 4, 5}));
    EXPECT_FALSE(static_cast<bool>(Version{}));
    EXPECT_TRUE(!Version{});
    EXPECT_TRUE(static_cast<bool>(Version{0, 0, 1}));
    std::ostringstream out;
    out << Version{255, 255, 255} << ' ' << Version::ofThisBuild;
    EXPECT_EQ(out.str(), "255.255.255 0.0.0");
}

TEST(MathUtil, FadeAndBlends) {
    EXPECT_EQ(smoothstep(0.0f), 0.0f);
    EXPECT_EQ(smoothstep(0.5f), 0.5f);
    EXPECT_EQ(smoothstep(1.0f), 1.0f);
    // Unclamped outside [0, 1]: the polynomial at 2 is 6·32 − 15·16 + 10·8.
    EXPECT_EQ(smoothstep(2.0f), 32.0f);
    EXPECT_EQ(interpolate2D(1, 2, 3, 4, 0, 0), 1.0f);
    EXPECT_EQ(interpolate2D(1, 2, 3, 4, 1, 0), 2.0f);
    EXPECT_EQ(interpolate2D(1, 2, 3, 4, 0, 1), 3.0f);
    EXPECT_EQ(interpolate2D(1, 2, 3, 4, 1, 1), 4.0f);
    // Both rows run 0 to 1, so blending along x at 0.25 gives 0.25 on each row, and the y of 0.5
    // cannot change the result.
    EXPECT_EQ(interpolate2D(0, 1, 0, 1, 0.25f, 0.5f), 0.25f);
    EXPECT_EQ(interpolate2DSmooth(0, 1, 0, 1, 0.5f, 0.3f), 0.5f);
    // With equal rows only the smoothed x weight matters, so the result is smoothstep of x
    // whatever y is.
    EXPECT_EQ(interpolate2DSmooth(0, 1, 0, 1, 0.25f, 0.9f), smoothstep(0.25f));
}
