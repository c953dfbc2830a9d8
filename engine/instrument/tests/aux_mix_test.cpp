// The auxiliary pre-amplifier and a voice's mix stage, rendered and judged on their signals.

#include "engine/instrument/modules/AuxPreAmp.h"
#include "engine/instrument/modules/MixMute.h"
#include "engine/parameters/EngineParameters.h"
#include "engine/instrument/tests/ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace Volmane::HalvernEngine {
namespace {

using testing::AllFinite;
using testing::Amplitude;
using testing::ApplyConversions;
using testing::Constant;
using testing::Peak;
using testing::RenderSignals;
using testing::Signals;
using testing::Sine;

constexpr float kGateHigh = 15.0f;

// ---------------------------------------------------------------------------------------------
// AuxPreAmp
// ---------------------------------------------------------------------------------------------

std::unique_ptr<AuxPreAmp> MakePreAmp(float inRate, uint32_t inSource = 0)
{
    auto preAmp = std::make_unique<AuxPreAmp>();
    ApplyConversions(*preAmp, ModuleId::AuxPreamp);
    preAmp->SetSampleRate(inRate);
    preAmp->SetParameter(AuxPreAmp::kInputSrc, (static_cast<float>(inSource) + 0.5f) / 3.0f);
    return preAmp;
}

struct PreAmpGainCase {
    double hz;
    double stageGain; // output 1
    double mixedGain; // output 0
};

// The modelled circuit: a coupling high-pass at 1.45 Hz (100 / 11 rad/s) into a non-inverting
// stage of gain 3.1326 with a shelf below 0.05 Hz and a roll-off above 100 kHz; the mixed
// output carries 0.978 of the stage's level.
constexpr PreAmpGainCase kPreAmpGains[] = {
    {5.0, 3.0091, 2.9432}, {20.0, 3.1245, 3.0560}, {100.0, 3.1324, 3.0637},
    {1000.0, 3.1326, 3.0639}, {10000.0, 3.1211, 3.0527},
};

TEST(AuxPreAmpTest, GainAcrossTheBandAtEveryRate)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        for (const PreAmpGainCase& c : kPreAmpGains) {
            SCOPED_TRACE(::testing::Message() << rate << " Hz rate, " << c.hz << " Hz");
            auto preAmp = MakePreAmp(rate);
            const size_t frames = static_cast<size_t>(rate); // one second: the coupling settles
            const Signals out = RenderSignals(*preAmp, {Sine(2 * frames, c.hz, rate, 1.0f)}, 2 * frames);
            // Frequency warping of the discretisation only matters near the top of the band.
            const double tolerance = c.hz > 5000.0 ? 0.01 : 0.003;
            EXPECT_NEAR(Amplitude(out[1], frames, 2 * frames, c.hz, rate), c.stageGain, tolerance * c.stageGain);
            EXPECT_NEAR(Amplitude(out[0], frames, 2 * frames, c.hz, rate), c.mixedGain, tolerance * c.mixedGain);
        }
    }
}

TEST(AuxPreAmpTest, StepResponseOfTheCoupling)
{
    // A 1 V step: the stage's gain at first, taken away by the coupling capacitor (time
    // constant 0.11 s), with a small undershoot that the slow shelf returns over seconds.
    struct Point {
        double seconds;
        float level;
    };
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        auto preAmp = MakePreAmp(rate);
        const size_t frames = static_cast<size_t>(5.5 * rate);
        const Signals out = RenderSignals(*preAmp, {Constant(frames, 1.0f)}, frames);
        for (const Point& p : {Point{0.001, 3.1037f}, Point{0.01, 2.8543f}, Point{0.11, 1.1085f},
                               Point{0.5, -0.0290f}, Point{2.0, -0.0401f}, Point{5.0, -0.0162f}}) {
            const size_t frame = static_cast<size_t>(p.seconds * rate);
            EXPECT_NEAR(out[1][frame], p.level, 0.002f + 0.002f * std::fabs(p.level)) << p.seconds << " s";
        }
    }
}

TEST(AuxPreAmpTest, StageSaturatesAtTheRails)
{
    for (float amplitude : {4.0f, 10.0f, 15.0f}) {
        SCOPED_TRACE(amplitude);
        auto preAmp = MakePreAmp(48000.0f);
        const Signals out = RenderSignals(*preAmp, {Sine(48000, 100.0, 48000.0, amplitude)}, 48000);
        float lo = 0.0f, hi = 0.0f;
        for (float v : out[1]) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        EXPECT_GE(lo, -13.0f);
        EXPECT_LE(hi, 13.0f);
        if (amplitude * 3.1326f > 13.0f) {
            EXPECT_EQ(hi, 13.0f);
            EXPECT_EQ(lo, -13.0f);
        } else {
            EXPECT_NEAR(hi, amplitude * 3.1326f, 0.05f);
        }
        EXPECT_TRUE(AllFinite(out[0]));
        EXPECT_LT(Peak(out[0]), 14.0f);
    }
}

TEST(AuxPreAmpTest, InputSourceSelectsTheChannel)
{
    // Each channel carries its own tone; only the selected one comes out.
    const double tones[3] = {200.0, 700.0, 1900.0};
    Signals inputs;
    for (double hz : tones) {
        inputs.push_back(Sine(48000, hz, 48000.0, 0.5f));
    }
    for (uint32_t source = 0; source < 3; ++source) {
        auto preAmp = MakePreAmp(48000.0f, source);
        const Signals out = RenderSignals(*preAmp, inputs, 48000);
        for (uint32_t c = 0; c < 3; ++c) {
            const double level = Amplitude(out[1], 24000, 48000, tones[c], 48000.0);
            if (c == source) {
                EXPECT_NEAR(level, 0.5 * 3.1326, 0.02) << "source " << source;
            } else {
                EXPECT_LT(level, 1e-4) << "source " << source << " leaks channel " << c;
            }
        }
    }
}

TEST(AuxPreAmpTest, DecayingStatesNeverTurnDenormal)
{
    // A faint burst leaves states that, decaying, would pass through the subnormal range at
    // once; the stage must go to zero instead.
    auto preAmp = MakePreAmp(48000.0f);
    std::vector<float> in(48000, 0.0f);
    std::copy_n(Sine(480, 300.0, 48000.0, 1e-33f).begin(), 480, in.begin());
    const Signals out = RenderSignals(*preAmp, {in}, in.size());
    for (const auto& channel : out) {
        EXPECT_TRUE(std::none_of(channel.begin(), channel.end(),
                                 [](float v) { return std::fpclassify(v) == FP_SUBNORMAL; }));
        EXPECT_EQ(channel.back(), 0.0f);
    }
}

// ---------------------------------------------------------------------------------------------
// MixMute
// ---------------------------------------------------------------------------------------------

std::unique_ptr<MixMute> MakeMix(float inRate, float inChanA = 1.0f, float inChanB = 1.0f)
{
    auto mix = std::make_unique<MixMute>();
    ApplyConversions(*mix, ModuleId::MixMute);
    mix->SetSampleRate(inRate);
    mix->SetParameter(MixMute::kChanA, inChanA);
    mix->SetParameter(MixMute::kChanB, inChanB);
    // The modulation records run -1..1: the instrument centres them at reset.
    mix->SetParameter(MixMute::kChanAModulation, 0.5f);
    mix->SetParameter(MixMute::kChanBModulation, 0.5f);
    return mix;
}

// Gate high from inOnset for inLength frames.
std::vector<float> Gate(size_t inFrames, size_t inOnset, size_t inLength)
{
    std::vector<float> gate(inFrames, 0.0f);
    std::fill(gate.begin() + std::min(inOnset, inFrames), gate.begin() + std::min(inOnset + inLength, inFrames),
              kGateHigh);
    return gate;
}

// Opens the voice (a short gate) and lets the level knobs settle.
void Open(MixMute& ioMix, float inRate)
{
    const size_t frames = static_cast<size_t>(inRate / 5);
    RenderSignals(ioMix, {Constant(frames, 0.0f), Constant(frames, 0.0f), Gate(frames, 0, 64)}, frames);
}

TEST(MixMuteTest, SilentAfterResetUntilTheGateThenOpensWithin4ms)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        auto mix = MakeMix(rate);
        const size_t frames = static_cast<size_t>(rate);
        const size_t onset = frames / 2;
        // A gate that only reaches the threshold does not open it.
        std::vector<float> gate(frames, 8.8375f);
        std::fill(gate.begin() + onset, gate.end(), 8.84f);
        gate[onset + 1] = 0.0f; // a one-sample gate is enough; the fade completes regardless
        std::fill(gate.begin() + onset + 2, gate.end(), 0.0f);
        const std::vector<float> tone = Sine(frames, 440.0, rate, 5.0f);
        const std::vector<float> out = RenderSignals(*mix, {tone, Constant(frames, 0.0f), gate}, frames)[0];

        EXPECT_EQ(Peak(out, 0, onset), 0.0f);
        // Fade-in: the gain ramps up linearly and reaches 1 within 4 ms of the gate.
        const size_t open = onset + static_cast<size_t>(std::ceil(0.004 * rate)) + 1;
        for (size_t i = onset; i < open + 10; ++i) {
            const float gain = tone[i] != 0.0f ? out[i] / -tone[i] : 0.0f;
            const float ramp = std::min(1.0f, static_cast<float>(i - onset + 1) * 250.0f / rate);
            if (std::fabs(tone[i]) > 0.5f) {
                EXPECT_NEAR(gain, ramp, 2e-3f) << "frame " << i - onset << " after the gate";
            }
        }
        for (size_t i = open; i < frames; ++i) {
            ASSERT_NEAR(out[i], -tone[i], 1e-5f) << "frame " << i - onset << " after the gate";
        }
    }
}

TEST(MixMuteTest, TransportStopFadesOutOverOneSecondAndTheNextGateFadesIn)
{
    constexpr float kRate = 48000.0f;
    auto mix = MakeMix(kRate);
    Open(*mix, kRate);

    const size_t frames = 2 * 48000;
    const std::vector<float> a = Constant(frames, 2.0f);
    const std::vector<float> none = Constant(frames, 0.0f);
    // Playing and open: full level.
    EXPECT_NEAR(RenderSignals(*mix, {a, none, none}, 4800, true)[0].back(), -2.0f, 1e-6f);

    // The transport stops: a linear fade over one second, then silence (the gate stays low).
    const std::vector<float> out = RenderSignals(*mix, {a, none, none}, frames, false)[0];
    EXPECT_NEAR(out[0], -2.0f * (1.0f - 1.0f / kRate), 1e-5f);
    EXPECT_NEAR(out[24000 - 1], -1.0f, 3e-3f);
    for (size_t i = 1; i < 48000; ++i) {
        ASSERT_GE(out[i], out[i - 1]) << i; // rising towards 0 from -2
        ASSERT_LT(out[i] - out[i - 1], 1e-4f) << i;
    }
    EXPECT_GT(Peak(out, 47950, 47990), 0.0f);
    EXPECT_EQ(Peak(out, 48010, frames), 0.0f);

    // Starting the transport again does not open it; the next gate does, within 4 ms.
    EXPECT_EQ(Peak(RenderSignals(*mix, {a, none, none}, 4800, true)[0]), 0.0f);
    const std::vector<float> reopened = RenderSignals(*mix, {a, none, Gate(4800, 100, 10)}, 4800, true)[0];
    EXPECT_EQ(Peak(reopened, 0, 100), 0.0f);
    EXPECT_NEAR(reopened[100 + 192 + 1], -2.0f, 1e-6f);
}

TEST(MixMuteTest, GateDuringTheFadeOutResumesFromTheCurrentLevel)
{
    constexpr float kRate = 48000.0f;
    auto mix = MakeMix(kRate);
    Open(*mix, kRate);
    RenderSignals(*mix, {Constant(512, 0.0f)}, 512, true);

    const size_t frames = 48000;
    const std::vector<float> a = Constant(frames, 1.0f);
    // Half a second into the fade-out, a gate arrives: no jump, a 4 ms ramp back to full.
    const std::vector<float> out = RenderSignals(*mix, {a, Constant(frames, 0.0f), Gate(frames, 24000, 100)}, frames, false)[0];
    float largestStep = 0.0f;
    for (size_t i = 1; i < frames; ++i) {
        largestStep = std::max(largestStep, std::fabs(out[i] - out[i - 1]));
    }
    EXPECT_NEAR(out[23999], -0.5f, 1e-3f);
    EXPECT_LT(largestStep, 250.0f / kRate + 1e-5f);
    EXPECT_NEAR(out[24000 + 96], -1.0f, 1e-6f);
    EXPECT_NEAR(out.back(), -1.0f, 1e-6f);
}

TEST(MixMuteTest, NeverPlayingTransportDoesNotMute)
{
    auto mix = MakeMix(48000.0f);
    const size_t frames = 3 * 48000;
    const std::vector<float> out =
        RenderSignals(*mix, {Constant(frames, 1.0f), Constant(frames, 0.0f), Gate(frames, 0, 10)}, frames, false)[0];
    EXPECT_NEAR(out.back(), -1.0f, 1e-6f);
}

struct LevelCase {
    float knob;       // normalised 0..1 = value
    float modulation; // value -1..1
    float gain;
};

// gain = x / (-0.3030303 x (1 - x) - 1), x = knob + modulation clamped to 0..1.
constexpr LevelCase kLevelCases[] = {
    {0.0f, 0.0f, 0.0f},         {1.0f, 0.0f, -1.0f},        {0.5f, 0.0f, -0.4647887f},
    {0.25f, 0.0f, -0.2365591f}, {0.75f, 0.0f, -0.7096774f}, {0.5f, 0.5f, -1.0f},
    {0.5f, 0.25f, -0.7096774f}, {0.9f, 0.5f, -1.0f},        {0.3f, -0.5f, 0.0f},
    {0.0f, 1.0f, -1.0f},        {1.0f, -1.0f, 0.0f},        {0.2f, 0.05f, -0.2365591f},
};

class MixLevelTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(MixLevelTest, SettledGainOfEachChannel)
{
    const LevelCase& c = GetParam();
    for (uint32_t channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE(channel == 0 ? "channel A" : "channel B");
        auto mix = MakeMix(48000.0f, 0.0f, 0.0f);
        mix->SetParameter(MixMute::kChanA + channel, c.knob);
        mix->SetParameter(MixMute::kChanAModulation + channel, (c.modulation + 1.0f) * 0.5f);
        Open(*mix, 48000.0f);
        // A real signal on the channel under test and another on the other channel, whose
        // knob is at 0: the output is the tested channel at its gain alone.
        const size_t frames = 9600;
        const std::vector<float> tested = Sine(frames, 330.0, 48000.0, 4.0f);
        const std::vector<float> other = Sine(frames, 1250.0, 48000.0, 4.0f);
        const Signals in = channel == 0 ? Signals{tested, other, Constant(frames, 0.0f)}
                                        : Signals{other, tested, Constant(frames, 0.0f)};
        const std::vector<float> out = RenderSignals(*mix, in, frames)[0];
        for (size_t i = 0; i < frames; ++i) {
            ASSERT_NEAR(out[i], c.gain * tested[i], 1e-5f) << "frame " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(LevelLaw, MixLevelTest, ::testing::ValuesIn(kLevelCases));

TEST(MixMuteTest, BothChannelsMixInverted)
{
    auto mix = MakeMix(48000.0f, 1.0f, 0.5f);
    Open(*mix, 48000.0f);
    const size_t frames = 4800;
    const std::vector<float> a = Sine(frames, 200.0, 48000.0, 3.0f);
    const std::vector<float> b = Sine(frames, 3000.0, 48000.0, 3.0f);
    const std::vector<float> out = RenderSignals(*mix, {a, b, Constant(frames, 0.0f)}, frames)[0];
    for (size_t i = 0; i < frames; ++i) {
        ASSERT_NEAR(out[i], -a[i] - 0.4647887f * b[i], 1e-5f) << i;
    }
}

TEST(MixMuteTest, KnobAndModulationMovesAreSmoothed)
{
    constexpr float kRate = 48000.0f;
    auto mix = MakeMix(kRate, 0.0f, 0.0f);
    Open(*mix, kRate);
    const size_t frames = 9600;
    const std::vector<float> dc = Constant(frames, 1.0f);
    const std::vector<float> none = Constant(frames, 0.0f);

    // The knob jumps 0 -> 1: a 10 ms glide, reaching the target exactly in about 70 ms.
    mix->SetParameter(MixMute::kChanA, 1.0f);
    std::vector<float> out = RenderSignals(*mix, {dc, none, none}, frames)[0];
    EXPECT_GT(out[0], -0.01f);
    const float x = 1.0f - std::exp(-1.0f); // the knob after one time constant
    EXPECT_NEAR(out[479], x / (-0.3030303f * x * (1.0f - x) - 1.0f), 0.005f);
    float largestStep = 0.0f;
    for (size_t i = 1; i < frames; ++i) {
        largestStep = std::max(largestStep, std::fabs(out[i] - out[i - 1]));
    }
    EXPECT_LT(largestStep, 0.005f);
    EXPECT_GT(out[3000], -1.0f);
    EXPECT_EQ(out[3500], -1.0f);

    // Modulation glides about 13 times faster: exact within 6 ms.
    mix->SetParameter(MixMute::kChanAModulation, 0.0f); // -1: x = 0
    out = RenderSignals(*mix, {dc, none, none}, frames)[0];
    EXPECT_LT(out[0], -0.9f);
    EXPECT_GT(out[20], -0.6f);
    EXPECT_EQ(out[288], 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Random sweep: random parameters, full-scale inputs, transport and gates toggling.
// ---------------------------------------------------------------------------------------------

TEST(AuxMixSweepTest, RandomParametersAndFullScaleInputsStayFinite)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> volts(-15.0f, 15.0f);
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        auto preAmp = MakePreAmp(rate);
        auto mix = MakeMix(rate);
        const size_t blocks = static_cast<size_t>(3 * rate / 256);
        for (size_t b = 0; b < blocks; ++b) {
            if (unit(rng) < 0.1f) {
                preAmp->SetParameter(AuxPreAmp::kInputSrc, unit(rng));
            }
            for (uint32_t p = 0; p < 4; ++p) {
                if (unit(rng) < 0.1f) {
                    mix->SetParameter(p, unit(rng));
                }
            }
            Signals in(3, std::vector<float>(256));
            const int shape = static_cast<int>(b / 40 % 3);
            for (auto& channel : in) {
                const float level = volts(rng);
                for (float& v : channel) {
                    v = shape == 0 ? level : (shape == 1 ? (unit(rng) < 0.5f ? -15.0f : 15.0f) : volts(rng));
                }
            }
            const bool playing = unit(rng) < 0.7f;
            const Signals p = RenderSignals(*preAmp, in, 256, playing);
            const Signals m = RenderSignals(*mix, in, 256, playing);
            ASSERT_TRUE(AllFinite(p[0]) && AllFinite(p[1]) && AllFinite(m[0]));
            ASSERT_LE(Peak(p[1]), 13.0f);
            ASSERT_LT(Peak(p[0]), 20.0f);
            ASSERT_LE(Peak(m[0]), 30.0f + 1e-4f); // two channels at a gain of at most 1
        }
    }
}

} // namespace
} // namespace Volmane::HalvernEngine
