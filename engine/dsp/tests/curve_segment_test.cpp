#include "engine/dsp/CurveSegment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Volmane::dsp;

namespace {
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
}

TEST(CurveSegmentValueTest, Cases) {
    const struct {
        float x0, y0, x1, y1, x, tension, expected;
    } cases[] = {
        {2, 1, 2, 5, 7, 3, 3.0f},             // zero width: the mean, wherever x is
        {2, 1, 2, 5, -1, 0, 3.0f},
        {0, 0, 4, 8, 1, 0.0f, 2.0f},          // straight line
        {0, 0, 4, 8, 1, -0.0f, 2.0f},
        {0, 0, 4, 8, 6, 0.0f, 12.0f},         // the line is not clamped
        {0, 2, 1, 6, 0.3f, 1000, 2.0f},       // steps
        {0, 2, 1, 6, 0.3f, -1000, 6.0f},
        {0, 2, 1, 6, 0.0f, 5000, 2.0f},
        {0, 2, 1, 6, 0.3f, kNaN, 3.2f},       // an unordered tension counts as 0: the line
        {1, 0, 3, 1, 1, 5, 0.0f},             // bent shapes pass through both ends
        {1, 0, 3, 1, 3, 5, 1.0f},
        {1, 0, 3, 1, 1, -5, 0.0f},
        {1, 0, 3, 1, 3, -5, 1.0f},
        {1, 0, 3, 1, 5, -5, 1.0f},            // outside the segment: clamped
        {1, 0, 3, 1, -2, 5, 0.0f},
        {1, 4, 3, 2, 7, 2, 2.0f},             // falling segment, clamped to its range
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(CurveSegmentValue(c.x0, c.y0, c.x1, c.y1, c.x, c.tension), c.expected, 1e-5f)
            << c.x0 << " " << c.y0 << " " << c.x1 << " " << c.y1 << " x=" << c.x << " t=" << c.tension;
    }
}

TEST(CurveSegmentValueTest, TensionBendsTowardsOneEnd) {
    // Negative: leaves y0 quickly (value near y1 at the middle); positive: the mirror image.
    const float slow = CurveSegmentValue(0, 0, 1, 1, 0.5f, 5);
    const float fast = CurveSegmentValue(0, 0, 1, 1, 0.5f, -5);
    EXPECT_LT(slow, 0.1f);
    EXPECT_GT(fast, 0.9f);
    EXPECT_NEAR(slow + fast, 1.0f, 1e-6f);
    // Exact formula at one point: 1 - e^(-2.5) over 1 - e^(-5), negative tension.
    EXPECT_NEAR(fast, std::expm1(-2.5f) / std::expm1(-5.0f), 1e-6f);
    // Harder bending for larger magnitudes, monotone along the segment.
    EXPECT_GT(CurveSegmentValue(0, 0, 1, 1, 0.5f, -20), fast);
    float previous = -1.0f;
    for (int i = 0; i <= 20; ++i) {
        const float v = CurveSegmentValue(0, 0, 1, 1, i / 20.0f, 3.7f);
        EXPECT_GE(v, previous);
        previous = v;
    }
}

TEST(CurveSegmentValueTest, NearStepTensionsStayFinite) {
    for (float t : {999.0f, -999.0f, 150.0f, -150.0f}) {
        const float v = CurveSegmentValue(0, -1, 1, 1, 0.5f, t);
        EXPECT_TRUE(std::isfinite(v)) << t;
        EXPECT_GE(v, -1.0f);
        EXPECT_LE(v, 1.0f);
    }
    EXPECT_EQ(SegmentCurve(0, 0, 4, 8, 1, 0), 2.0f);
}
