#include "engine/dsplibv1/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace Volmane::dsplibv1;

TEST(FastMathTest, FastLog2FollowsTheLibraryOverTheWholeRange) {
    double worst = 0.0;
    for (double x = 1e-30; x < 1e30; x *= 1.0037) {
        const double error = std::fabs(FastLog2(static_cast<float>(x)) - std::log2(static_cast<float>(x)));
        worst = std::max(worst, error);
    }
    EXPECT_LT(worst, 0.0055); // the cubic's own error, about 0.0053
    EXPECT_NEAR(FastLog2(1.0f), 0.0f, 1e-5f);
    EXPECT_NEAR(FastLog2(2.0f), 1.0f, 1e-4f);
    EXPECT_NEAR(FastLog2(1024.0f), 10.0f, 1e-4f);
    EXPECT_NEAR(FastLog2(0.125f), -3.0f, 1e-4f);
}

TEST(FastMathTest, FastExp2FollowsTheLibraryOverTheWholeRange) {
    double worst = 0.0;
    for (double y = -126.0; y < 127.99; y += 0.00071) {
        const double exact = std::exp2(y);
        worst = std::max(worst, std::fabs(FastExp2(static_cast<float>(y)) - exact) / exact);
    }
    EXPECT_LT(worst, 7e-4);
    EXPECT_EQ(FastExp2(0.0f), 1.0f);
    EXPECT_EQ(FastExp2(1.0f), 2.0f);
    EXPECT_EQ(FastExp2(-1.0f), 0.5f) << "floor of a negative whole number is itself";
    EXPECT_EQ(FastExp2(-127.0f), 0.0f);
    EXPECT_EQ(FastExp2(-1000.0f), 0.0f);
    EXPECT_GT(FastExp2(-126.0f), 0.0f);
}

TEST(FastMathTest, FastExp2OutsideTheExponentRangeIsInfiniteNotGarbage) {
    EXPECT_EQ(FastExp2(128.0f), std::numeric_limits<float>::infinity());
    EXPECT_EQ(FastExp2(1e9f), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(FastExp2(std::numeric_limits<float>::quiet_NaN())));
}

TEST(FastMathTest, FastExp2IsContinuousAcrossWholeNumbers) {
    for (float y = -20.0f; y <= 20.0f; y += 1.0f) {
        const float below = FastExp2(std::nextafter(y, -1000.0f));
        const float at = FastExp2(y);
        EXPECT_NEAR(below / at, 1.0f, 2e-6f) << "at " << y;
    }
}

namespace {

// Steady-state gain, in dB, of a fresh filter fed a sine at the given fraction of its rate.
double MeasureGainDb(double inFrequency) {
    OversamplingFilter filter;
    const int settle = 4000;
    const int measure = 8000;
    double inputEnergy = 0.0;
    double outputEnergy = 0.0;
    for (int n = 0; n < settle + measure; ++n) {
        const double x = std::sin(2.0 * std::numbers::pi * inFrequency * n);
        const double y = filter.Process(static_cast<float>(x));
        if (n >= settle) {
            inputEnergy += x * x;
            outputEnergy += y * y;
        }
    }
    return 10.0 * std::log10(outputEnergy / inputEnergy);
}

} // namespace

TEST(OversamplingFilterTest, SettlesToUnityOnAConstantInput) {
    OversamplingFilter filter;
    float y = 0.0f;
    for (int n = 0; n < 500; ++n) {
        y = filter.Process(1.0f);
    }
    EXPECT_NEAR(y, 1.0f, 1e-4f);
}

TEST(OversamplingFilterTest, PassbandIsFlatAndStopbandIsDown) {
    for (double f = 0.005; f <= 0.2201; f += 0.0025) {
        const double gain = MeasureGainDb(f);
        EXPECT_GT(gain, -0.05) << "passband at " << f;
        EXPECT_LT(gain, 1.01) << "passband at " << f; // the ripple peaks at +1.0 dB
    }
    EXPECT_NEAR(MeasureGainDb(0.25), -7.2, 0.3);
    for (double f = 0.3125; f < 0.5; f += 0.0125) {
        EXPECT_LT(MeasureGainDb(f), -26.0) << "stopband at " << f;
    }
}

TEST(OversamplingFilterTest, UpAndDownSamplingByTwoKeepsALowTone) {
    // The owning module's use: input scaled by two followed by a zero, then both sub-samples
    // through the down-sampler, whose second output is the module's sample.
    OversamplingFilter up;
    OversamplingFilter down;
    const double frequency = 0.05; // of the base rate
    double inputEnergy = 0.0;
    double outputEnergy = 0.0;
    for (int n = 0; n < 6000; ++n) {
        const double x = std::sin(2.0 * std::numbers::pi * frequency * n);
        const float a = up.Process(2.0f * static_cast<float>(x));
        const float b = up.Process(0.0f);
        down.Process(a);
        const float y = down.Process(b);
        if (n >= 2000) {
            inputEnergy += x * x;
            outputEnergy += static_cast<double>(y) * y;
        }
    }
    EXPECT_NEAR(10.0 * std::log10(outputEnergy / inputEnergy), 0.0, 0.5);
}

TEST(OversamplingFilterTest, ResetClearsTheStates) {
    OversamplingFilter filter;
    filter.Process(1.0f);
    filter.Reset();
    EXPECT_EQ(filter.Process(0.0f), 0.0f);
}
