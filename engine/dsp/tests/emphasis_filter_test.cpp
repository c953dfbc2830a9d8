#include "engine/dsp/EmphasisFilter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Volmane::dsp;

namespace {

struct Context {
    float mTempo = 120.0f;
    float mSampleRate = 44100.0f;
    int32_t mSampleCount = 0;
};

std::vector<float> Filter(EmphasisFir& ioFilter, std::vector<float> inSignal) {
    std::vector<float> out(inSignal.size());
    ioFilter.ProcessBlock(inSignal.data(), out.data(), static_cast<int32_t>(inSignal.size()));
    return out;
}

std::vector<float> Impulse(std::size_t inLength) {
    std::vector<float> x(inLength, 0.0f);
    x[0] = 1.0f;
    return x;
}

} // namespace

TEST(EmphasisFirTest, UnitImpulseGivesTheTaps) {
    float on = 1.0f;
    EmphasisFir filter;
    filter.SetSwitch(&on);
    const std::vector<float> y = Filter(filter, Impulse(12));
    const float expected[] = {0.014249048f,  -0.059806786f, 0.25977209f,  -0.82539731f, 2.2223659f, -0.82539731f,
                              0.25977209f,   -0.059806786f, 0.014249048f, 0.0f,         0.0f,       0.0f};
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_FLOAT_EQ(y[i], expected[i]) << i;
    }
}

TEST(EmphasisFirTest, UnityAtDcAndFourPointFiveAtNyquist) {
    float on = 1.0f;
    EmphasisFir filter;
    filter.SetSwitch(&on);
    const std::vector<float> constant = Filter(filter, std::vector<float>(32, 1.0f));
    for (std::size_t i = 8; i < constant.size(); ++i) {
        EXPECT_EQ(constant[i], 1.0f) << i; // exactly, in this summation order
    }
    std::vector<float> alternating(32);
    for (std::size_t i = 0; i < alternating.size(); ++i) {
        alternating[i] = (i % 2) ? -1.0f : 1.0f;
    }
    EmphasisFir fresh;
    fresh.SetSwitch(&on);
    const std::vector<float> y = Filter(fresh, alternating);
    for (std::size_t i = 8; i < y.size(); ++i) {
        EXPECT_NEAR(std::abs(y[i]), 4.5408f, 1e-4f) << i;
    }
}

TEST(EmphasisFirTest, SwitchThresholdAndHistoryClearing) {
    float value = 0.49f;
    EmphasisFir filter;
    filter.SetSwitch(&value);
    const std::vector<float> ramp = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(Filter(filter, ramp), ramp); // off: a copy
    EXPECT_FALSE(filter.IsEnabled());

    value = 0.5f; // on: history cleared, so an impulse gives the taps from scratch
    const std::vector<float> y = Filter(filter, Impulse(9));
    EXPECT_TRUE(filter.IsEnabled());
    EXPECT_FLOAT_EQ(y[0], 0.014249048f);
    EXPECT_FLOAT_EQ(y[4], 2.2223659f);

    // Switching off keeps the history; switching on again clears it.
    Filter(filter, std::vector<float>(3, 1.0f));
    value = 0.0f;
    EXPECT_EQ(Filter(filter, ramp), ramp);
    value = 1.0f;
    EXPECT_FLOAT_EQ(Filter(filter, Impulse(1))[0], 0.014249048f);
}

TEST(EmphasisFirTest, WithoutSwitchTheStateStays) {
    EmphasisFir off;
    const std::vector<float> ramp = {1, 2, 3};
    EXPECT_EQ(Filter(off, ramp), ramp);

    float on = 1.0f;
    EmphasisFir filter;
    filter.SetSwitch(&on);
    Filter(filter, Impulse(2));
    filter.SetSwitch(nullptr);
    EXPECT_TRUE(filter.IsEnabled());
    EXPECT_FLOAT_EQ(Filter(filter, std::vector<float>(1, 0.0f))[0], 0.25977209f); // history carried on
}

TEST(EmphasisFirTest, InPlaceBlocksAndKernelFormMatchOneLongBlock) {
    float on = 1.0f;
    std::vector<float> signal(100);
    for (std::size_t i = 0; i < signal.size(); ++i) {
        signal[i] = static_cast<float>((i * 37) % 11) - 5.0f;
    }
    EmphasisFir reference;
    reference.SetSwitch(&on);
    const std::vector<float> expected = Filter(reference, signal);

    EmphasisFir filter;
    filter.SetSwitch(&on);
    std::vector<float> buffer = signal;
    float* channel = buffer.data();
    Context context;
    std::size_t done = 0;
    for (int32_t block : {1, 7, 30, 62}) {
        float* in[1] = {channel + done};
        context.mSampleCount = block;
        EXPECT_EQ(filter.Process(in, 1, in, 1, context), 0);
        done += static_cast<std::size_t>(block);
    }
    EXPECT_EQ(buffer, expected);
}

TEST(EmphasisFirTest, PrepareClearsAndTakesOverTheSwitch) {
    float on = 1.0f;
    EmphasisFir filter;
    filter.SetSwitch(&on);
    Filter(filter, std::vector<float>(5, 3.0f));
    filter.Prepare();
    EXPECT_TRUE(filter.IsEnabled());
    EXPECT_FLOAT_EQ(Filter(filter, Impulse(1))[0], 0.014249048f);
}
