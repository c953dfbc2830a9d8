// The noise source, the second gate's input selector and the auxiliary envelope detector,
// rendered sample by sample and judged on their signals.

#include "engine/instrument/modules/AuxEnvelopeDetector.h"
#include "engine/instrument/modules/Gate2InputSelector.h"
#include "engine/instrument/modules/Noise.h"
#include "engine/parameters/EngineParameters.h"
#include "engine/instrument/tests/ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>
#include <random>
#include <vector>

namespace Volmane::HalvernEngine {
namespace {

using testing::AllFinite;
using testing::Amplitude;
using testing::ApplyConversions;
using testing::Constant;
using testing::NoSubnormal;
using testing::Peak;
using testing::RenderSignals;
using testing::Sine;
using testing::StepPosition;

constexpr double kPi = 3.14159265358979323846;

std::vector<float> WhiteNoise(size_t inFrames, float inAmplitude, uint32_t inSeed)
{
    std::mt19937 rng(inSeed);
    std::uniform_real_distribution<float> dist(-inAmplitude, inAmplitude);
    std::vector<float> s(inFrames);
    for (float& v : s) {
        v = dist(rng);
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Noise
// ---------------------------------------------------------------------------------------------

std::vector<float> RenderNoise(Noise& ioNoise, size_t inFrames) { return RenderSignals(ioNoise, {}, inFrames)[0]; }

TEST(NoiseTest, StartsFromItsSeedsAfterEveryReset)
{
    Noise noise;
    noise.SetSampleRate(48000.0f);
    const std::vector<float> first = RenderNoise(noise, 4);
    EXPECT_NEAR(first[0], -0.029934645f, 1e-7f);
    EXPECT_NEAR(first[1], -0.089035958f, 1e-7f);
    EXPECT_NEAR(first[2], -0.48780459f, 1e-7f);
    EXPECT_NEAR(first[3], 0.117503047f, 1e-7f);

    // The same sequence after a reset, whatever ran before (and at another rate).
    noise.SetSampleRate(48000.0f);
    const std::vector<float> a = RenderNoise(noise, 10000);
    RenderNoise(noise, 777);
    noise.SetSampleRate(96000.0f);
    const std::vector<float> b = RenderNoise(noise, 10000);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::vector<float>(a.begin(), a.begin() + 4), first);
}

TEST(NoiseTest, IsUniformWithinHalfAVoltAndCentred)
{
    Noise noise;
    noise.SetSampleRate(48000.0f);
    const std::vector<float> s = RenderNoise(noise, 3 * 48000);
    double sum = 0.0, squares = 0.0;
    float lo = 1.0f, hi = -1.0f;
    for (float v : s) {
        sum += v;
        squares += static_cast<double>(v) * v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    const double n = static_cast<double>(s.size());
    EXPECT_GE(lo, -0.5f);
    EXPECT_LE(hi, 0.5f);
    EXPECT_LT(lo, -0.499f); // it does use the whole range
    EXPECT_GT(hi, 0.499f);
    EXPECT_NEAR(sum / n, 0.0, 0.003);
    EXPECT_NEAR(std::sqrt(squares / n), 1.0 / std::sqrt(12.0), 0.002); // uniform on -0.5..0.5
}

// In-place radix-2 FFT, enough for a power spectrum estimate.
void Fft(std::vector<std::complex<double>>& ioData)
{
    const size_t n = ioData.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(ioData[i], ioData[j]);
        }
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2.0 * kPi / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1.0;
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = ioData[i + k];
                const std::complex<double> v = ioData[i + k + len / 2] * wk;
                ioData[i + k] = u + v;
                ioData[i + k + len / 2] = u - v;
                wk *= w;
            }
        }
    }
}

TEST(NoiseTest, SpectrumIsFlatAndSamplesAreUncorrelated)
{
    Noise noise;
    noise.SetSampleRate(48000.0f);
    const std::vector<float> s = RenderNoise(noise, 4 * 48000);

    // Averaged power spectrum (1024-point segments), summed in 16 equal bands.
    constexpr size_t kSize = 1024;
    constexpr size_t kBands = 16;
    std::vector<double> power(kSize / 2, 0.0);
    size_t segments = 0;
    for (size_t pos = 0; pos + kSize <= s.size(); pos += kSize, ++segments) {
        std::vector<std::complex<double>> frame(kSize);
        for (size_t i = 0; i < kSize; ++i) {
            frame[i] = s[pos + i];
        }
        Fft(frame);
        for (size_t k = 1; k < kSize / 2; ++k) {
            power[k] += std::norm(frame[k]);
        }
    }
    std::vector<double> bands(kBands, 0.0);
    for (size_t k = 1; k < kSize / 2; ++k) {
        bands[k * kBands / (kSize / 2)] += power[k];
    }
    bands[0] *= 32.0 / 31.0; // band 0 misses the DC bin
    const double mean = std::accumulate(bands.begin(), bands.end(), 0.0) / kBands;
    for (size_t b = 0; b < kBands; ++b) {
        EXPECT_NEAR(bands[b] / mean, 1.0, 0.05) << "band " << b;
    }

    // Normalised autocorrelation at short and long lags.
    double variance = 0.0;
    for (float v : s) {
        variance += static_cast<double>(v) * v;
    }
    for (size_t lag : {1u, 2u, 3u, 4u, 7u, 8u, 16u, 64u, 128u, 1000u}) {
        double r = 0.0;
        for (size_t i = 0; i + lag < s.size(); ++i) {
            r += static_cast<double>(s[i]) * s[i + lag];
        }
        EXPECT_LT(std::fabs(r / variance), 0.01) << "lag " << lag;
    }
}

// ---------------------------------------------------------------------------------------------
// Gate2InputSelector
// ---------------------------------------------------------------------------------------------

struct SelectorCase {
    uint32_t source;
    uint32_t balExt;
    uint32_t vca;
    float dcGain;
    double cutoffHz; // half-power point of the path's low-pass; 0: a plain gain
};

class SelectorPathTest : public ::testing::TestWithParam<SelectorCase> {};

std::unique_ptr<Gate2InputSelector> MakeSelector(float inRate, const SelectorCase& inCase)
{
    auto selector = std::make_unique<Gate2InputSelector>();
    ApplyConversions(*selector, ModuleId::Gate2InputSelector);
    selector->SetSampleRate(inRate);
    selector->SetParameter(Gate2InputSelector::kSource, StepPosition(inCase.source, 3));
    selector->SetParameter(Gate2InputSelector::kBalExt, StepPosition(inCase.balExt, 2));
    selector->SetParameter(Gate2InputSelector::kVca, StepPosition(inCase.vca, 2));
    return selector;
}

// Every channel carries its own signal; only the selected one may reach the output.
std::vector<std::vector<float>> SelectorInputs(size_t inFrames, uint32_t inSelected, std::vector<float> inSignal)
{
    std::vector<std::vector<float>> inputs;
    for (uint32_t c = 0; c < 3; ++c) {
        inputs.push_back(c == inSelected ? inSignal : WhiteNoise(inFrames, 5.0f, 100 + c));
    }
    return inputs;
}

TEST_P(SelectorPathTest, GainAndToneOfThePath)
{
    const SelectorCase& c = GetParam();
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        const size_t frames = static_cast<size_t>(rate / 2);

        // Gain at 0 Hz.
        {
            auto selector = MakeSelector(rate, c);
            const auto out = RenderSignals(*selector, SelectorInputs(frames, c.source, Constant(frames, 0.5f)), frames)[0];
            EXPECT_NEAR(out.back(), 0.5f * c.dcGain, 1e-5f);
        }

        auto selector = MakeSelector(rate, c);
        if (c.cutoffHz == 0.0) {
            // A plain gain, exact sample for sample.
            const std::vector<float> signal = WhiteNoise(frames, 4.0f, 7);
            const auto out = RenderSignals(*selector, SelectorInputs(frames, c.source, signal), frames)[0];
            for (size_t i = 0; i < frames; ++i) {
                ASSERT_EQ(out[i], c.dcGain * signal[i]) << "frame " << i;
            }
        } else {
            // Half power at the path's corner frequency, and 1 kHz passes almost untouched.
            const auto atCorner =
                RenderSignals(*selector, SelectorInputs(frames, c.source, Sine(frames, c.cutoffHz, rate, 1.0f)), frames)[0];
            EXPECT_NEAR(Amplitude(atCorner, frames / 2, frames, c.cutoffHz, rate), std::fabs(c.dcGain) / std::sqrt(2.0),
                        0.01 * std::fabs(c.dcGain));
            auto fresh = MakeSelector(rate, c);
            const auto at1k =
                RenderSignals(*fresh, SelectorInputs(frames, c.source, Sine(frames, 1000.0, rate, 1.0f)), frames)[0];
            EXPECT_NEAR(Amplitude(at1k, frames / 2, frames, 1000.0, rate), std::fabs(c.dcGain),
                        0.02 * std::fabs(c.dcGain));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    AllRows, SelectorPathTest,
    ::testing::Values(
        // source, BalExt, Vca: gain at 0 Hz, half-power point (omega / pi)
        SelectorCase{0, 0, 1, -1.8602941f, 55396.49 / kPi}, SelectorCase{0, 1, 1, -1.8602941f, 55396.49 / kPi},
        SelectorCase{0, 0, 0, -0.9705882f, 0.0}, SelectorCase{0, 1, 0, -0.9705882f, 0.0},
        SelectorCase{1, 0, 1, -1.0541667f, 24482.65 / kPi}, SelectorCase{1, 1, 1, -1.0541667f, 24482.65 / kPi},
        SelectorCase{1, 0, 0, -0.55f, 47936.34 / kPi}, SelectorCase{1, 1, 0, -0.55f, 47936.34 / kPi},
        SelectorCase{2, 1, 1, -1.8602941f, 61338.367 / kPi}, SelectorCase{2, 1, 0, -0.9705882f, 0.0},
        SelectorCase{2, 0, 1, -1.265f, 54724.254 / kPi}, SelectorCase{2, 0, 0, -0.66f, 0.0}));

TEST(SelectorTest, SettlesAtThePathGainAndClampsAtTheRail)
{
    {
        auto selector = MakeSelector(48000.0f, {1, 0, 1, 0.0f, 0.0});
        const auto out = RenderSignals(*selector, {Constant(4800, 0.0f), Constant(4800, 1.0f)}, 4800)[0];
        EXPECT_NEAR(out.back(), -1.0541667f, 1e-6f);
    }
    {
        auto selector = MakeSelector(48000.0f, {0, 0, 1, 0.0f, 0.0});
        const auto out = RenderSignals(*selector, {Constant(4800, 10.0f)}, 4800)[0];
        EXPECT_EQ(out.back(), -13.0f);
        EXPECT_GE(*std::min_element(out.begin(), out.end()), -13.0f);
    }
    // A full-scale input on any path never leaves the rails.
    for (uint32_t row = 0; row < 12; ++row) {
        const SelectorCase c{row / 4, (row / 2) % 2, row % 2, 0.0f, 0.0};
        auto selector = MakeSelector(48000.0f, c);
        const auto out = RenderSignals(*selector, SelectorInputs(48000, c.source, WhiteNoise(48000, 15.0f, row)), 48000)[0];
        const auto [lo, hi] = std::minmax_element(out.begin(), out.end());
        EXPECT_GE(*lo, -13.0f);
        EXPECT_LE(*hi, 13.0f);
    }
}

TEST(SelectorTest, ChangesPathOnlyThroughTheParameterHookAndKeepsItsState)
{
    auto selector = MakeSelector(48000.0f, {1, 0, 1, 0.0f, 0.0});
    std::vector<std::vector<float>> inputs = {Constant(4800, 0.0f), Constant(4800, 1.0f)};
    EXPECT_NEAR(RenderSignals(*selector, inputs, 4800)[0].back(), -1.0541667f, 1e-6f);

    // A change without the hook leaves the path as it was.
    selector->SetParameter(Gate2InputSelector::kVca, StepPosition(0, 2));
    std::vector<float> out(64, 0.0f);
    float* ins[3] = {inputs[0].data(), inputs[1].data(), inputs[0].data()};
    float* outs[1] = {out.data()};
    dsplibv1::ModuleProcessData data;
    data.mInputs = ins;
    data.mInputCount = 3;
    data.mOutputs = outs;
    data.mOutputCount = 1;
    data.mSampleCount = 64;
    ASSERT_TRUE(selector->OnProcess(data));
    EXPECT_NEAR(out.back(), -1.0541667f, 1e-6f);

    // Through the hook the second path takes over, starting from the first path's state: its
    // first output is not what the same path gives from rest.
    const auto switched = RenderSignals(*selector, inputs, 4800)[0];
    auto fromRest = MakeSelector(48000.0f, {1, 0, 0, 0.0f, 0.0});
    const auto rested = RenderSignals(*fromRest, inputs, 4800)[0];
    EXPECT_GT(std::fabs(switched[0] - rested[0]), 0.1f);
    EXPECT_NEAR(switched.back(), -0.55f, 1e-6f);
    EXPECT_NEAR(rested.back(), -0.55f, 1e-6f);
}

TEST(SelectorTest, EveryPathDecaysAtEverySampleRate)
{
    // 44.1 kHz and above are the engine's rates; lower ones must stay stable too.
    for (float rate : {22050.0f, 32000.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f}) {
        for (uint32_t row = 0; row < 12; ++row) {
            const SelectorCase c{row / 4, (row / 2) % 2, row % 2, 0.0f, 0.0};
            SCOPED_TRACE(::testing::Message() << rate << " row " << row);
            auto selector = MakeSelector(rate, c);
            // An impulse on the selected channel (noise on the others, which must not leak).
            std::vector<float> impulse(4096, 0.0f);
            impulse[0] = 1.0f;
            const auto out = RenderSignals(*selector, SelectorInputs(4096, c.source, impulse), 4096)[0];
            EXPECT_GT(std::fabs(out[0]), 0.1f);
            EXPECT_LT(Peak(out, 4000, 4096), 1e-6f);
            EXPECT_TRUE(NoSubnormal(out));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// AuxEnvelopeDetector
// ---------------------------------------------------------------------------------------------

std::vector<float> Detect(const std::vector<float>& inSignal, float inRate = 48000.0f)
{
    AuxEnvelopeDetector detector;
    detector.SetSampleRate(inRate);
    return RenderSignals(detector, {inSignal}, inSignal.size())[0];
}

struct DetectorLevelCase {
    const char* name;
    float constant; // NaN: a 100 Hz sine of amplitude 1
    float settled;
    float tolerance;
};

class DetectorLevelTest : public ::testing::TestWithParam<DetectorLevelCase> {};

TEST_P(DetectorLevelTest, SettlesWhereTheCircuitDoes)
{
    const DetectorLevelCase& c = GetParam();
    constexpr size_t kFrames = 3 * 48000;
    const std::vector<float> in =
        std::isnan(c.constant) ? Sine(kFrames, 100.0, 48000.0, 1.0f) : Constant(kFrames, c.constant);
    const std::vector<float> out = Detect(in);
    // The last 100 ms: mean level and ripple.
    const auto begin = out.end() - 4800;
    const auto [lo, hi] = std::minmax_element(begin, out.end());
    const double mean = std::accumulate(begin, out.end(), 0.0) / 4800.0;
    EXPECT_NEAR(mean, c.settled, c.tolerance);
    EXPECT_LT(*hi - *lo, 0.005f);
}

INSTANTIATE_TEST_SUITE_P(Levels, DetectorLevelTest,
                         ::testing::Values(DetectorLevelCase{"silence", 0.0f, -0.0012f, 0.0002f},
                                           DetectorLevelCase{"one", 1.0f, 9.0f, 0.05f},
                                           DetectorLevelCase{"sine", std::nanf(""), 8.69f, 0.03f},
                                           DetectorLevelCase{"two", 2.0f, 13.0f, 0.0f},
                                           DetectorLevelCase{"five", 5.0f, 13.0f, 0.0f},
                                           DetectorLevelCase{"rail", 15.0f, 13.0f, 0.0f}),
                         [](const auto& inInfo) { return std::string(inInfo.param.name); });

TEST(DetectorTest, AttackAndReleaseTimes)
{
    // 0 V for a second (settled), then 1 V for 250 ms, then 0 V again.
    constexpr size_t kRest = 48000;
    constexpr size_t kHold = 12000;
    std::vector<float> in(kRest + kHold + 24000, 0.0f);
    std::fill(in.begin() + kRest, in.begin() + kRest + kHold, 1.0f);
    const std::vector<float> out = Detect(in);

    auto at = [&](size_t inStart, double inMs) { return out[inStart + static_cast<size_t>(inMs * 48.0) - 1]; };
    struct Point {
        size_t start;
        double ms;
        float expected;
    };
    for (const Point& p : {Point{kRest, 10.0, 1.65f}, Point{kRest, 50.0, 5.86f}, Point{kRest, 100.0, 7.92f},
                           Point{kRest + kHold, 150.0, 4.34f}, Point{kRest + kHold, 250.0, 2.26f}}) {
        EXPECT_NEAR(at(p.start, p.ms), p.expected, 0.02f * p.expected) << p.ms << " ms after " << p.start;
    }
    // The rise is monotonic, and so is the fall.
    for (size_t i = kRest + 1; i < kRest + kHold; ++i) {
        ASSERT_GE(out[i], out[i - 1] - 1e-6f) << i;
    }
    for (size_t i = kRest + kHold + 48; i < out.size(); ++i) {
        ASSERT_LE(out[i], out[i - 1] + 1e-6f) << i;
    }
}

TEST(DetectorTest, FollowsAtEveryEngineSampleRate)
{
    // The circuit's levels hold to within a few percent at the other rates.
    for (float rate : {44100.0f, 96000.0f, 192000.0f}) {
        SCOPED_TRACE(rate);
        const size_t frames = static_cast<size_t>(2 * rate);
        EXPECT_NEAR(Detect(Constant(frames, 1.0f), rate).back(), 9.0f, 0.6f);
        EXPECT_EQ(Detect(Constant(frames, 2.0f), rate).back(), 13.0f);
        EXPECT_NEAR(Detect(Constant(frames, 0.0f), rate).back(), 0.0f, 0.002f);

        std::vector<float> burst(frames, 0.0f);
        std::fill(burst.begin(), burst.begin() + frames / 8, 1.0f);
        const std::vector<float> out = Detect(burst, rate);
        EXPECT_GT(out[frames / 8 - 1], 8.0f);
        EXPECT_LT(out[frames / 8 + static_cast<size_t>(0.5f * rate)], 1.0f); // released within 0.5 s
    }
}

// ---------------------------------------------------------------------------------------------
// Random sweeps: full-scale inputs and random parameters stay finite and inside the rails.
// ---------------------------------------------------------------------------------------------

TEST(NoiseSelectorDetectorSweepTest, RandomParametersAndFullScaleInputsStayFinite)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> volts(-15.0f, 15.0f);
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        Gate2InputSelector selector;
        ApplyConversions(selector, ModuleId::Gate2InputSelector);
        selector.SetSampleRate(rate);
        AuxEnvelopeDetector detector;
        detector.SetSampleRate(rate);
        Noise noise;
        noise.SetSampleRate(rate);

        const size_t blocks = static_cast<size_t>(3 * rate / 128);
        for (size_t b = 0; b < blocks; ++b) {
            for (uint32_t p = 0; p < 3; ++p) {
                if (unit(rng) < 0.2f) {
                    selector.SetParameter(p, unit(rng));
                }
            }
            // Steady, stepped and noisy full-scale inputs.
            std::vector<std::vector<float>> in(3, std::vector<float>(128));
            const int shape = static_cast<int>(b / 50 % 3);
            for (auto& channel : in) {
                const float level = volts(rng);
                for (float& v : channel) {
                    v = shape == 0 ? level : (shape == 1 ? (unit(rng) < 0.5f ? -15.0f : 15.0f) : volts(rng));
                }
            }
            const auto s = RenderSignals(selector, in, 128)[0];
            const auto d = RenderSignals(detector, {in[0]}, 128)[0];
            const auto n = RenderSignals(noise, {}, 128)[0];
            for (const auto* signal : {&s, &d}) {
                ASSERT_TRUE(AllFinite(*signal));
                const auto [lo, hi] = std::minmax_element(signal->begin(), signal->end());
                ASSERT_GE(*lo, -13.0f);
                ASSERT_LE(*hi, 13.0f);
            }
            ASSERT_TRUE(AllFinite(n));
        }
    }
}

} // namespace
} // namespace Volmane::HalvernEngine
