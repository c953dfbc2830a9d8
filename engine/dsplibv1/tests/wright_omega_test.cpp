#include "engine/dsplibv1/WrightOmega.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Volmane::dsplibv1;

namespace {

// w with w + ln w = x, by Newton's method in double precision.
double ReferenceOmega(double inX) {
    double w = inX > 1.0 ? inX - std::log(inX) : std::exp(inX);
    for (int i = 0; i < 100; ++i) {
        const double step = (w + std::log(w) - inX) / (1.0 + 1.0 / w);
        w -= step;
        if (std::fabs(step) <= 1e-16 * w) {
            break;
        }
    }
    return w;
}

struct Range {
    double mLow;
    double mHigh;
    double mTolerance;
    bool mRelative;
};

void ExpectCloseOverRange(float (*inFunction)(float), const Range& inRange) {
    for (int i = 0; i <= 4000; ++i) {
        const double x = inRange.mLow + (inRange.mHigh - inRange.mLow) * i / 4000.0;
        const double expected = ReferenceOmega(static_cast<float>(x));
        const double actual = inFunction(static_cast<float>(x));
        const double error = std::fabs(actual - expected) / (inRange.mRelative ? expected : 1.0);
        ASSERT_LT(error, inRange.mTolerance) << "x = " << x << " gives " << actual << ", expected " << expected;
    }
}

} // namespace

TEST(WrightOmegaTest, ReferenceSolvesTheDefiningEquation) {
    for (double x : {-20.0, -1.0, 0.0, 1.0, 10.0, 1000.0}) {
        const double w = ReferenceOmega(x);
        EXPECT_NEAR(w + std::log(w), x, 1e-12 * std::max(1.0, std::fabs(x)));
    }
    EXPECT_NEAR(ReferenceOmega(1.0), 1.0, 1e-15);
}

TEST(WrightOmegaTest, CorrectedEvaluationFollowsTheReference) {
    const Range ranges[] = {
        {-29.9, -3.0, 5e-3, true}, {-3.0, 6.0, 4e-3, true},   {6.0, 32.0, 1e-3, true},
        {32.0, 350.0, 1e-4, true}, {350.0, 5000.0, 2e-5, true},
    };
    for (const Range& range : ranges) {
        ExpectCloseOverRange(&WrightOmega, range);
    }
}

TEST(WrightOmegaTest, FastEvaluationFollowsTheReference) {
    const Range ranges[] = {
        {-7.0, 0.0, 6e-3, false},   {0.0, 6.0, 1.5e-2, true},    {6.0, 32.0, 1e-2, true},
        {32.0, 350.0, 4e-3, true},  {350.0, 5000.0, 1e-4, true},
    };
    for (const Range& range : ranges) {
        ExpectCloseOverRange(&WrightOmegaFast, range);
    }
}

// Against the true function at a few points (values of w + ln w = x worked out independently;
// omega(0) is the omega constant W(1)). WrightOmegaFast is exact to float precision at 0.
// WrightOmega's one correction step starts from the fast logarithm, so it keeps a small error of
// its own (6.2e-4 at 0, 1.8e-4 at 5): that is intended, the circuit models are tuned with it and
// it is far below what they can hear. The tolerances state those errors, with little room, so
// that a change of either evaluation shows.
TEST(WrightOmegaTest, KnownValuesOfTheTrueFunction) {
    constexpr double kOmega0 = 0.5671432904097838;
    constexpr double kOmega5 = 3.6934413589606496;
    constexpr double kOmega10 = 7.929420095019697;
    constexpr double kOmega1000 = 993.0991694723891;
    EXPECT_NEAR(WrightOmegaFast(0.0f), kOmega0, 1e-7 * kOmega0);
    EXPECT_NEAR(WrightOmega(0.0f), kOmega0, 7e-4 * kOmega0);
    EXPECT_NEAR(WrightOmegaFast(5.0f), kOmega5, 1.1e-2 * kOmega5);
    EXPECT_NEAR(WrightOmega(5.0f), kOmega5, 2.5e-4 * kOmega5);
    EXPECT_NEAR(WrightOmegaFast(10.0f), kOmega10, 1e-5 * kOmega10);
    EXPECT_NEAR(WrightOmega(10.0f), kOmega10, 1e-5 * kOmega10);
    EXPECT_NEAR(WrightOmega(1000.0f), kOmega1000, 1e-6 * kOmega1000);
}

TEST(WrightOmegaTest, VanishesFarBelowZero) {
    EXPECT_EQ(WrightOmegaFast(-7.0001f), 0.0f);
    EXPECT_GT(WrightOmegaFast(-7.0f), 0.0f);
    EXPECT_EQ(WrightOmegaFast(-1e6f), 0.0f);
    EXPECT_EQ(WrightOmega(-30.0f), 0.0f);
    EXPECT_GT(WrightOmega(-29.99f), 0.0f);
    EXPECT_EQ(WrightOmega(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(WrightOmegaTest, BothRiseWithTheirArgument) {
    float lastFast = WrightOmegaFast(-7.0f);
    float lastOmega = WrightOmega(-29.9f);
    for (float x = -29.9f; x < 400.0f; x += 0.01f) {
        const float omega = WrightOmega(x);
        EXPECT_GE(omega, lastOmega * (1.0f - 1e-3f)) << "x = " << x;
        lastOmega = omega;
        if (x >= -7.0f) {
            const float fast = WrightOmegaFast(x);
            EXPECT_GE(fast, lastFast - 1e-3f) << "x = " << x;
            lastFast = fast;
        }
    }
}
