#include "engine/dsp/Smoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Volmane::dsp;

namespace {

SmootherSRL MakeSlew(float inRate, float inTime, float inRange) {
    SmootherSRL smoother;
    smoother.SetRate(inRate);
    smoother.SetTime(inTime);
    smoother.SetRange(inRange);
    smoother.UpdateStep();
    return smoother;
}

SmootherLPF MakeLowPass(double inRate, double inTime) {
    SmootherLPF smoother(inTime);
    smoother.SetRate(inRate);
    smoother.UpdateCoefficients();
    return smoother;
}

} // namespace

TEST(SmootherSRLTest, StepsTowardsTheTargetAndLandsOnIt) {
    SmootherSRL smoother = MakeSlew(100.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(smoother.GetStep(), 0.01f);
    smoother.SetTarget(0.025f);
    EXPECT_FLOAT_EQ(smoother.Next(), 0.01f);
    EXPECT_FLOAT_EQ(smoother.Next(), 0.02f);
    EXPECT_EQ(smoother.Next(), 0.025f);
    EXPECT_EQ(smoother.Next(), 0.025f);

    smoother.SetTarget(0.0f);
    EXPECT_FLOAT_EQ(smoother.Next(), 0.015f);
    EXPECT_FLOAT_EQ(smoother.Next(), 0.005f);
    EXPECT_EQ(smoother.Next(), 0.0f);
}

TEST(SmootherSRLTest, CoversTheRangeInItsTime) {
    SmootherSRL smoother = MakeSlew(48000.0f, 0.01f, 2.0f); // 480 samples for 2.0
    smoother.Set(-1.0f, 1.0f);
    int samples = 0;
    while (!smoother.IsSettled() && samples < 10000) {
        smoother.Next();
        ++samples;
    }
    EXPECT_NEAR(samples, 480, 1);
    EXPECT_EQ(smoother.GetCurrent(), 1.0f);
}

TEST(SmootherSRLTest, BlockFillMatchesTheRampAndClampsAtTheTarget) {
    SmootherSRL smoother = MakeSlew(100.0f, 1.0f, 1.0f);
    smoother.SetTarget(0.025f);
    float block[8];
    smoother.FillBlock(block, 8);
    EXPECT_FLOAT_EQ(block[0], 0.01f);
    EXPECT_FLOAT_EQ(block[1], 0.02f);
    for (int k = 2; k < 8; ++k) {
        EXPECT_EQ(block[k], 0.025f);
    }
    EXPECT_EQ(smoother.GetCurrent(), 0.025f);

    smoother.SetTarget(-0.02f);
    smoother.FillBlock(block, 4);
    EXPECT_FLOAT_EQ(block[0], 0.015f);
    EXPECT_FLOAT_EQ(block[2], -0.005f);
    EXPECT_FLOAT_EQ(block[3], -0.015f);
    EXPECT_FLOAT_EQ(smoother.GetCurrent(), -0.015f);

    smoother.Jump(0.5f);
    smoother.FillBlock(block, 4);
    EXPECT_EQ(block[0], 0.5f);
    EXPECT_EQ(block[3], 0.5f);
}

TEST(SmootherSRLTest, WithoutARateItJumps) {
    SmootherSRL smoother;
    smoother.UpdateStep();
    smoother.SetTarget(0.7f);
    EXPECT_EQ(smoother.Next(), 0.7f);
}

TEST(SmootherLPFTest, StepResponseFallsToEMinusFiveInItsTime) {
    SmootherLPF smoother = MakeLowPass(48000.0, 0.2);
    smoother.Set(0.0f, 1.0f);
    float value = 0.0f;
    float previous = 0.0f;
    for (int n = 0; n < 9600; ++n) {
        value = smoother.Next();
        ASSERT_GE(value, previous) << "a step response never overshoots back";
        previous = value;
    }
    EXPECT_NEAR(1.0f - value, std::exp(-5.0f), 1e-4f);
}

TEST(SmootherLPFTest, LandsExactlyOnTheTarget) {
    for (const float target : {1.0f, 0.0f, -3.5f, 1e-6f}) {
        SmootherLPF smoother = MakeLowPass(48000.0, 0.002);
        smoother.Set(0.5f, target);
        int samples = 0;
        while (!smoother.IsSettled() && samples < 100000) {
            smoother.Next();
            ++samples;
        }
        EXPECT_EQ(smoother.GetCurrent(), static_cast<double>(target));
        // Within 0.001 of the target well before it snaps, and never on denormal values.
        EXPECT_LT(samples, 2000) << target;
        EXPECT_EQ(smoother.Next(), target);
    }
}

TEST(SmootherLPFTest, BlockFillMatchesTheSampleRecursion) {
    SmootherLPF bySample = MakeLowPass(44100.0, 0.002);
    SmootherLPF byBlock = MakeLowPass(44100.0, 0.002);
    bySample.Set(0.0f, 0.8f);
    byBlock.Set(0.0f, 0.8f);
    std::vector<float> block(1024);
    byBlock.FillBlock(block.data(), 1021); // an odd count too
    for (size_t k = 0; k < 1021; ++k) {
        ASSERT_NEAR(block[k], bySample.Next(), 2e-6f) << k;
    }
    EXPECT_EQ(byBlock.GetCurrent(), 0.8f) << "settled after about 12 time constants";
    byBlock.FillBlock(block.data(), 4);
    EXPECT_EQ(block[3], 0.8f);
}

TEST(SmootherLPFTest, WithoutARateItJumps) {
    SmootherLPF smoother(0.2);
    smoother.UpdateCoefficients();
    smoother.SetTarget(0.3f);
    EXPECT_EQ(smoother.Next(), 0.3f);
}
