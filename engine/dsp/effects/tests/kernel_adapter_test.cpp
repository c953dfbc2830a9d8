#include "engine/dsp/effects/Compressor.h"
#include "engine/dsp/effects/EffectSmoother.h"
#include "engine/dsp/effects/KernelAdapter.h"
#include "engine/dsp/effects/Overdrive.h"
#include "engine/dsp/effects/TaperCurve.h"
#include "engine/dsp/effects/tests/KernelHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Volmane::dsplibv1;
using Volmane::dsplibv1::testing::Harness;

TEST(TaperCurve, PassesThroughItsAnchors) {
    EXPECT_FLOAT_EQ(TaperCurve(0.0f), 0.0f);
    EXPECT_NEAR(TaperCurve(0.5f), 0.1f, 1e-6f);
    EXPECT_NEAR(TaperCurve(1.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(TaperCurve(0.25f), 0.0225f, 1e-3f);
}

TEST(KernelAdapter, RefusesBlocksBeforePrepareAndWithoutTempo) {
    CompressorModule module;
    Harness h(2, 64);
    h.mOut[0].assign(64, 7.0f);
    EXPECT_FALSE(h.Run(module, 64));
    EXPECT_EQ(module.GetStatus(), eKernelNotReady);
    EXPECT_EQ(h.mOut[0][10], 7.0f); // untouched

    module.SetSampleRate(48000.0f);
    for (float tempo : {0.0f, -1.0f, NAN}) {
        EXPECT_FALSE(h.Run(module, 64, tempo));
        EXPECT_EQ(module.GetStatus(), eKernelNotReady);
    }
    EXPECT_FALSE(h.Run(module, 0));
    EXPECT_EQ(module.GetStatus(), eKernelNotReady);
    EXPECT_EQ(h.mOut[0][10], 7.0f);
    EXPECT_TRUE(h.Run(module, 64));
    EXPECT_EQ(module.GetStatus(), eKernelProcessed);
}

TEST(KernelAdapter, RefusesChannelLayoutsThatDoNotMatch) {
    OverdriveModule mono;
    mono.SetSampleRate(44100.0f);
    Harness stereo(2, 32);
    EXPECT_FALSE(stereo.Run(mono, 32));
    EXPECT_EQ(mono.GetStatus(), eKernelBadChannelLayout);

    CompressorModule module;
    module.SetSampleRate(44100.0f);
    Harness h(2, 32);
    h.mOutPtr[1] = nullptr;
    EXPECT_FALSE(h.Run(module, 32));
    EXPECT_EQ(module.GetStatus(), eKernelBadChannelLayout);
}

TEST(KernelAdapter, BindsEveryDeclaredNameToItsRecordAndNamesParameters) {
    CompressorModule module;
    module.SetSampleRate(44100.0f);
    ASSERT_EQ(module.GetParameterCount(), 7u);
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(module.Kernel().mBindingIndices[k], k);
        EXPECT_EQ(module.Kernel().mBindings[k], &module.GetParameterRecord(k).mValue);
    }
    char text[64];
    NameBuffer name(text, sizeof text);
    module.GetParameterName(6, name);
    EXPECT_STREQ(name.GetText(), "compressor_gain_reduction");
}

TEST(KernelAdapter, RefreshComparesBitPatterns) {
    CompressorModule module;
    module.SetSampleRate(44100.0f);
    EXPECT_FALSE(module.Kernel().Refresh());
    module.SetParameter(2, 0.0f); // the value it already has
    EXPECT_FALSE(module.Kernel().Refresh());
    module.SetParameter(2, -0.0f);
    EXPECT_TRUE(module.Kernel().Refresh());
    EXPECT_TRUE(std::signbit(module.Kernel().mCopies[2]));
    module.SetParameter(3, 0.25f);
    EXPECT_TRUE(module.Kernel().Refresh());
    EXPECT_EQ(module.Kernel().mCopies[3], 0.25f);
    EXPECT_FALSE(module.Kernel().Refresh());
}

TEST(KernelAdapter, IsAlignedAndInAllChannelMode) {
    auto* module = new CompressorModule;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(module) % 16, 0u);
    EXPECT_TRUE(module->IsAllChannelMode());
    delete module;
}

TEST(EffectSmoother, CoefficientsAtCommonTimes) {
    Smoother fast(0.02f), slow(0.04f);
    fast.SetSampleRate(44100.0f);
    slow.SetSampleRate(44100.0f);
    EXPECT_NEAR(fast.GetCoefficient(), 0.0056529045f, 2e-9f);
    EXPECT_NEAR(slow.GetCoefficient(), 0.0028304458f, 2e-9f);
}

TEST(EffectSmoother, JumpFromZeroToOneLandsExactlyAtSample914) {
    Smoother s(0.02f);
    s.SetSampleRate(44100.0f);
    s.Reset(0.0f);
    s.SetTarget(1.0f);
    EXPECT_NEAR(s.Next(), 0.0056529045f, 2e-9f);
    int firstExact = 0;
    for (int i = 2; i <= 2000 && firstExact == 0; ++i) {
        if (s.Next() == 1.0f) {
            firstExact = i;
        }
    }
    EXPECT_EQ(firstExact, 914);
    EXPECT_EQ(s.Next(), 1.0f);
}

TEST(EffectSmoother, ResetNeverGlidesAndSameTargetChangesNothing) {
    Smoother s(0.02f);
    s.SetSampleRate(44100.0f);
    s.Reset(0.3f);
    EXPECT_EQ(s.Next(), 0.3f);
    s.SetTarget(0.8f);
    const float threshold = s.GetThreshold();
    s.Next();
    s.SetTarget(0.8f);
    EXPECT_EQ(s.GetThreshold(), threshold);
    // A new target mid-glide starts from the present value with a threshold from its first step.
    const float current = s.GetCurrent();
    s.SetTarget(0.0f);
    EXPECT_EQ(s.GetCurrent(), current);
    EXPECT_NEAR(s.GetThreshold(), current * s.GetCoefficient(), 1e-7f);
}
