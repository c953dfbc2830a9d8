// The vactrol low-pass gate, rendered as sound: silence at rest, opening with the control
// voltage, the vactrol's attack and release presets, the three mode positions, smoothing, and
// robustness against random settings and ±15 V inputs.

#include "engine/instrument/modules/LowPassGate.h"
#include "engine/parameters/EngineParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace Volmane::HalvernEngine {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kPositions = 3;

float Position(uint32_t inPosition) { return (static_cast<float>(inPosition) + 0.5f) / kPositions; }

// A gate set up as the instrument sets it up: the instrument's conversions for the first nine
// records, the modulation inputs at their centre (value 0), then the sample rate.
class GateRig {
public:
    explicit GateRig(float inRate, uint32_t inBlock = 64) : mRate(inRate), mBlock(inBlock)
    {
        for (const EngineParameter& parameter : kEngineParameters) {
            if (parameter.owner != ModuleId::Gate1) {
                continue;
            }
            const ParameterConversion& conversion = parameter.conversion;
            if (conversion.kind == ConversionKind::Stepped) {
                gate.SetParameterStepCount(parameter.index, conversion.positions);
            } else if (conversion.kind != ConversionKind::None) {
                gate.SetParameterRange(parameter.index, UnitRecordKind(conversion.kind), conversion.start,
                                       conversion.end, conversion.shape);
            }
        }
        for (uint32_t index : {LowPassGate::kModeModulation, LowPassGate::kChannelAmountMod,
                               LowPassGate::kLevelAmountModulation, LowPassGate::kLevelOffsetModulation}) {
            gate.SetParameter(index, 0.5f);
        }
        gate.SetSampleRate(inRate);
    }

    void Set(uint32_t inIndex, float inNormalised) { gate.SetParameter(inIndex, inNormalised); }

    // Runs the signals through in blocks; with inShared the output is written over the audio
    // input's buffer, as the instrument wires the first gate.
    std::vector<float> Run(const std::vector<float>& inAudio, const std::vector<float>& inControl,
                           bool inShared = false)
    {
        std::vector<float> out(inAudio.size());
        for (size_t start = 0; start < inAudio.size(); start += mBlock) {
            const size_t n = std::min<size_t>(mBlock, inAudio.size() - start);
            std::vector<float> audio(inAudio.begin() + start, inAudio.begin() + start + n);
            std::vector<float> control(inControl.begin() + start, inControl.begin() + start + n);
            std::vector<float> result(n, std::nanf(""));
            float* inputs[2] = {audio.data(), control.data()};
            float* outputs[1] = {inShared ? audio.data() : result.data()};
            dsplibv1::ModuleProcessData data;
            data.mInputs = inputs;
            data.mInputCount = 2;
            data.mOutputs = outputs;
            data.mOutputCount = 1;
            data.mSampleCount = static_cast<int32_t>(n);
            EXPECT_TRUE(gate.Process(data));
            std::copy_n(outputs[0], n, out.begin() + start);
        }
        return out;
    }

    std::vector<float> Sine(double inFrequency, float inAmplitude, double inSeconds) const
    {
        std::vector<float> signal(Samples(inSeconds));
        for (size_t i = 0; i < signal.size(); ++i) {
            signal[i] = inAmplitude * static_cast<float>(std::sin(2.0 * kPi * inFrequency * i / mRate));
        }
        return signal;
    }

    std::vector<float> Constant(float inValue, double inSeconds) const
    {
        return std::vector<float>(Samples(inSeconds), inValue);
    }

    size_t Samples(double inSeconds) const { return static_cast<size_t>(inSeconds * mRate); }

    LowPassGate gate;

private:
    float mRate;
    uint32_t mBlock;
};

double Rms(const std::vector<float>& inSignal, size_t inStart, size_t inEnd)
{
    double sum = 0.0;
    for (size_t i = inStart; i < inEnd; ++i) {
        sum += static_cast<double>(inSignal[i]) * inSignal[i];
    }
    return std::sqrt(sum / static_cast<double>(inEnd - inStart));
}

// Steady-state gain of a 5 V sine through a gate held by a constant control voltage.
double SteadyGain(float inRate, uint32_t inMode, double inFrequency, float inControl, float inLevelAmount,
                  float inLevelOffset)
{
    GateRig rig(inRate);
    rig.Set(LowPassGate::kMode, Position(inMode));
    rig.Set(LowPassGate::kLevelAmount, inLevelAmount);
    rig.Set(LowPassGate::kLevelOffset, inLevelOffset);
    const std::vector<float> audio = rig.Sine(inFrequency, 5.0f, 0.5);
    const std::vector<float> out = rig.Run(audio, rig.Constant(inControl, 0.5));
    const size_t half = audio.size() / 2;
    return Rms(out, half, out.size()) / Rms(audio, half, audio.size());
}

bool IsSubnormal(float inValue) { return inValue != 0.0f && std::fpclassify(inValue) == FP_SUBNORMAL; }

// --- rest ---------------------------------------------------------------------------------

struct RestCase {
    float rate;
    uint32_t mode;
    float channelAmount;
};

class GateAtRest : public ::testing::TestWithParam<RestCase> {};

TEST_P(GateAtRest, OutputsExactZeroWithoutInputOrControl)
{
    const RestCase& c = GetParam();
    GateRig rig(c.rate);
    rig.Set(LowPassGate::kMode, Position(c.mode));
    rig.Set(LowPassGate::kChannelAmount, c.channelAmount);
    rig.Set(LowPassGate::kLevelAmount, 1.0f);
    const std::vector<float> silence = rig.Constant(0.0f, 0.5);
    const std::vector<float> out = rig.Run(silence, silence);
    for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_EQ(out[i], 0.0f) << "sample " << i;
    }
    EXPECT_EQ(rig.gate.GetParameter(LowPassGate::kLedOut), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(RatesModesAndChannel, GateAtRest,
                         ::testing::Values(RestCase{44100.0f, 0, 0.0f}, RestCase{44100.0f, 1, 0.5f},
                                           RestCase{44100.0f, 2, 1.0f}, RestCase{48000.0f, 2, 0.5f},
                                           RestCase{96000.0f, 0, 1.0f}, RestCase{96000.0f, 2, 0.0f},
                                           RestCase{192000.0f, 1, 0.5f}, RestCase{192000.0f, 2, 1.0f}));

TEST(LowPassGate, ResetReturnsToExactSilenceAfterPlaying)
{
    GateRig rig(48000.0f);
    rig.Set(LowPassGate::kMode, Position(2));
    rig.Set(LowPassGate::kLevelAmount, 1.0f);
    rig.Run(rig.Sine(300.0, 5.0f, 0.2), rig.Constant(10.0f, 0.2));
    rig.gate.Reset();
    const std::vector<float> silence = rig.Constant(0.0f, 0.2);
    const std::vector<float> out = rig.Run(silence, silence);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
}

// --- opening ------------------------------------------------------------------------------

TEST(LowPassGate, ClosedGateRejectsTheSignalAndOpenGatePassesIt)
{
    for (uint32_t mode = 0; mode < kPositions; ++mode) {
        SCOPED_TRACE(mode);
        const double closed = SteadyGain(48000.0f, mode, 200.0, 0.0f, 1.0f, 0.0f);
        const double byControl = SteadyGain(48000.0f, mode, 200.0, 10.0f, 1.0f, 0.0f);
        const double byOffset = SteadyGain(48000.0f, mode, 200.0, 0.0f, 0.0f, 1.0f);
        EXPECT_LT(closed, 1e-4); // more than 80 dB down
        EXPECT_GT(byControl, 0.4);
        EXPECT_LT(byControl, 1.0);
        EXPECT_GT(byOffset, 0.7); // the offset pot alone opens the gate fully
        EXPECT_LT(byOffset, 1.0);
    }
}

TEST(LowPassGate, OpeningGrowsWithTheControlVoltage)
{
    for (uint32_t mode = 0; mode < kPositions; ++mode) {
        SCOPED_TRACE(mode);
        double previous = 0.0;
        for (float control : {0.0f, 2.0f, 5.0f, 10.0f}) {
            const double gain = SteadyGain(48000.0f, mode, 200.0, control, 1.0f, 0.0f);
            EXPECT_GT(gain, previous) << "control " << control;
            previous = gain;
        }
    }
}

// The input scale differs with oversampling (0.02 at twice the rate, 0.01 without): the same
// open gate must give the same level at every rate.
TEST(LowPassGate, OpenGainIsTheSameWithAndWithoutOversampling)
{
    for (uint32_t mode = 0; mode < kPositions; ++mode) {
        SCOPED_TRACE(mode);
        const double reference = SteadyGain(96000.0f, mode, 200.0, 0.0f, 0.0f, 1.0f);
        for (float rate : {44100.0f, 48000.0f, 192000.0f}) {
            EXPECT_NEAR(SteadyGain(rate, mode, 200.0, 0.0f, 0.0f, 1.0f) / reference, 1.0, 0.03) << rate;
        }
    }
}

TEST(LowPassGate, OutputMayShareTheAudioInputBuffer)
{
    GateRig separate(44100.0f);
    GateRig shared(44100.0f);
    for (GateRig* rig : {&separate, &shared}) {
        rig->Set(LowPassGate::kMode, Position(1));
        rig->Set(LowPassGate::kLevelAmount, 1.0f);
    }
    const std::vector<float> audio = separate.Sine(440.0, 5.0f, 0.1);
    std::vector<float> control = separate.Constant(0.0f, 0.1);
    std::fill(control.begin() + control.size() / 4, control.end(), 8.0f);
    EXPECT_EQ(separate.Run(audio, control, false), shared.Run(audio, control, true));
}

double LargestStep(const std::vector<float>& inSignal)
{
    double largest = 0.0;
    for (size_t i = 1; i < inSignal.size(); ++i) {
        largest = std::max(largest, static_cast<double>(std::fabs(inSignal[i] - inSignal[i - 1])));
    }
    return largest;
}

// A note starting from rest: the sine starts at its zero crossing and the control voltage
// steps to 10 V on the same sample. The output's sample-to-sample steps stay those of the
// sine (plus a small margin): the circuit's rest point carries no transient of its own.
TEST(LowPassGate, NoClickAtANoteStartFromRest)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        for (uint32_t mode = 0; mode < kPositions; ++mode) {
            SCOPED_TRACE(::testing::Message() << rate << " Hz, mode " << mode);
            GateRig rig(rate);
            rig.Set(LowPassGate::kMode, Position(mode));
            rig.Set(LowPassGate::kLevelAmount, 1.0f);
            const std::vector<float> out = rig.Run(rig.Sine(100.0, 5.0f, 0.3), rig.Constant(10.0f, 0.3));
            EXPECT_LT(LargestStep(out), 5.0 * 2.0 * kPi * 100.0 / rate + 0.05);
            EXPECT_GT(Rms(out, out.size() / 2, out.size()), 1.0); // it did open
        }
    }
}

// The gate opening at the sine's peak, driven by an envelope-like control voltage that rises
// to 10 V over 5 ms: a plain switch would step the output by about 4 V there.
TEST(LowPassGate, NoClickWhenAnEnvelopeOpensTheGateAtASignalPeak)
{
    for (float rate : {44100.0f, 96000.0f}) {
        for (uint32_t mode = 0; mode < kPositions; ++mode) {
            SCOPED_TRACE(::testing::Message() << rate << " Hz, mode " << mode);
            GateRig rig(rate);
            rig.Set(LowPassGate::kMode, Position(mode));
            rig.Set(LowPassGate::kLevelAmount, 1.0f);
            rig.Set(LowPassGate::kVactrolTime, Position(0)); // the fastest vactrol
            const std::vector<float> audio = rig.Sine(100.0, 5.0f, 0.3);
            std::vector<float> control = rig.Constant(0.0f, 0.3);
            const size_t peak = rig.Samples(0.0025);
            const double rise = 0.005;
            for (size_t i = peak; i < control.size(); ++i) {
                const double t = static_cast<double>(i - peak) / rate;
                control[i] = t >= rise ? 10.0f : static_cast<float>(5.0 * (1.0 - std::cos(kPi * t / rise)));
            }
            const std::vector<float> out = rig.Run(audio, control);
            EXPECT_LT(LargestStep(out), 5.0 * 2.0 * kPi * 100.0 / rate + 0.05);
            EXPECT_GT(Rms(out, out.size() / 2, out.size()), 1.0);
        }
    }
}

// --- vactrol ------------------------------------------------------------------------------

struct VactrolCase {
    uint32_t position;
    float attackNormalised;
    float releaseNormalised;
    float attackSeconds;
    float releaseOhmsPerSecond;
};

class VactrolPresets : public ::testing::TestWithParam<VactrolCase> {};

TEST_P(VactrolPresets, SelectTheirAttackAndReleaseBeforeTheBlock)
{
    const VactrolCase& c = GetParam();
    GateRig rig(48000.0f);
    rig.Run(rig.Constant(0.0f, 0.01), rig.Constant(0.0f, 0.01));
    rig.Set(LowPassGate::kVactrolTime, Position(c.position));
    rig.Run(rig.Constant(0.0f, 0.001), rig.Constant(0.0f, 0.001));
    EXPECT_FLOAT_EQ(rig.gate.GetParameter(LowPassGate::kVactrolAttack), c.attackNormalised);
    EXPECT_FLOAT_EQ(rig.gate.GetParameter(LowPassGate::kVactrolRelease), c.releaseNormalised);
    EXPECT_NEAR(rig.gate.GetParameterValue(LowPassGate::kVactrolAttack), c.attackSeconds, 1e-7);
    EXPECT_NEAR(rig.gate.GetParameterValue(LowPassGate::kVactrolRelease), c.releaseOhmsPerSecond,
                c.releaseOhmsPerSecond * 1e-5);
}

INSTANTIATE_TEST_SUITE_P(ThreePositions, VactrolPresets,
                         ::testing::Values(VactrolCase{0, 0.09f, 0.08f, 0.0045009f, 8.0092e7f},
                                           VactrolCase{1, 0.15f, 0.037f, 0.0075009f, 3.70963e7f},
                                           VactrolCase{2, 0.3f, 0.009f, 0.0150007f, 9.0991e6f}));

TEST(LowPassGate, VactrolRecordsHoldTheirRangeStartUntilSet)
{
    LowPassGate gate;
    EXPECT_FLOAT_EQ(gate.GetParameterValue(LowPassGate::kVactrolAttack), 0.000001f);
    EXPECT_FLOAT_EQ(gate.GetParameterValue(LowPassGate::kVactrolRelease), 100000.0f);
    gate.SetParameter(LowPassGate::kVactrolAttack, 1.0f);
    gate.SetParameter(LowPassGate::kVactrolRelease, 1.0f);
    gate.SetParameter(LowPassGate::kVactrolTime, 1.0f);
    EXPECT_FLOAT_EQ(gate.GetParameterValue(LowPassGate::kVactrolAttack), 0.05f);
    EXPECT_FLOAT_EQ(gate.GetParameterValue(LowPassGate::kVactrolRelease), 1e9f);
    EXPECT_EQ(gate.GetParameterValue(LowPassGate::kVactrolTime), 2.0f);
}

struct Envelope {
    double attack90; // seconds from the control step to 90% of the open level
    double release40; // seconds from the control drop to 40 dB below the open level
};

// A 1 kHz, 5 V sine; the control voltage is 10 V from 0.1 s to 0.4 s.
Envelope MeasureEnvelope(float inRate, uint32_t inMode, uint32_t inVactrol)
{
    GateRig rig(inRate);
    rig.Set(LowPassGate::kMode, Position(inMode));
    rig.Set(LowPassGate::kVactrolTime, Position(inVactrol));
    rig.Set(LowPassGate::kLevelAmount, 1.0f);
    const std::vector<float> audio = rig.Sine(1000.0, 5.0f, 1.2);
    std::vector<float> control = rig.Constant(0.0f, 1.2);
    const size_t on = rig.Samples(0.1);
    const size_t off = rig.Samples(0.4);
    std::fill(control.begin() + on, control.begin() + off, 10.0f);
    const std::vector<float> out = rig.Run(audio, control);

    const size_t window = rig.Samples(0.001); // one period
    const size_t hop = window / 4;
    const double open = Rms(out, off - 5 * window, off);
    Envelope result{-1.0, -1.0};
    for (size_t start = on; start + window < out.size(); start += hop) {
        const double level = Rms(out, start, start + window);
        if (start < off && result.attack90 < 0.0 && level > 0.9 * open) {
            result.attack90 = static_cast<double>(start - on) / inRate;
        }
        if (start >= off && result.release40 < 0.0 && level < 0.01 * open) {
            result.release40 = static_cast<double>(start - off) / inRate;
        }
    }
    return result;
}

// The resistor rises at a fixed slope after the light goes out, so the time to a given
// resistance, and with it to a given level, scales with the inverse of the release slope.
TEST(LowPassGate, ReleaseTimesFollowTheReleaseSlopes)
{
    const double slope[3] = {8.0092e7, 3.70963e7, 9.0991e6};
    for (uint32_t mode = 0; mode < kPositions; ++mode) {
        SCOPED_TRACE(mode);
        Envelope envelope[3];
        for (uint32_t position = 0; position < 3; ++position) {
            envelope[position] = MeasureEnvelope(48000.0f, mode, position);
            ASSERT_GT(envelope[position].release40, 0.0) << position;
        }
        EXPECT_LT(envelope[0].release40, 0.1); // the fastest preset closes within 100 ms
        EXPECT_NEAR(envelope[1].release40 / envelope[0].release40, slope[0] / slope[1], 0.12 * slope[0] / slope[1]);
        EXPECT_NEAR(envelope[2].release40 / envelope[0].release40, slope[0] / slope[2], 0.12 * slope[0] / slope[2]);
    }
}

TEST(LowPassGate, AttackIsFastAndOrderedByTheAttackTimeConstant)
{
    const double attackSeconds[3] = {0.0045009, 0.0075009, 0.0150007};
    // Position 0 of the mode is the one whose level follows the conductance most slowly, so
    // it shows the attack best; the others open fully within a few milliseconds.
    double previous = -1.0;
    for (uint32_t position = 0; position < 3; ++position) {
        const Envelope envelope = MeasureEnvelope(48000.0f, 0, position);
        EXPECT_GT(envelope.attack90, previous) << position;
        // A first-order lag reaches 95 % of its target within three time constants.
        EXPECT_LT(envelope.attack90, 3.0 * attackSeconds[position]) << position;
        previous = envelope.attack90;
    }
    for (uint32_t mode : {1u, 2u}) {
        EXPECT_LT(MeasureEnvelope(48000.0f, mode, 2).attack90, 3.0 * attackSeconds[2]) << mode;
    }
}

TEST(LowPassGate, EnvelopeDoesNotDependOnTheSampleRate)
{
    for (uint32_t position = 0; position < 3; ++position) {
        const Envelope low = MeasureEnvelope(44100.0f, 1, position);
        const Envelope high = MeasureEnvelope(96000.0f, 1, position);
        EXPECT_NEAR(high.release40, low.release40, 0.1 * low.release40 + 0.002) << position;
    }
}

TEST(LowPassGate, LedRisesWithTheDriveAndFallsAtMostAtItsDecayRate)
{
    const float rate = 48000.0f;
    GateRig rig(rate);
    rig.Set(LowPassGate::kLevelAmount, 1.0f);
    const std::vector<float> audio = rig.Constant(0.0f, 0.001); // 48 samples per block
    float led = 0.0f;
    for (int block = 0; block < 50; ++block) {
        rig.Run(audio, rig.Constant(10.0f, 0.001));
        const float now = rig.gate.GetParameter(LowPassGate::kLedOut);
        EXPECT_GE(now, led);
        led = now;
    }
    ASSERT_GT(led, 0.5f);
    ASSERT_LE(led, 1.0f);

    // Each sample keeps at least exp(-43.98 / fs) of the previous brightness.
    const double decayPerSecond = 43.982296;
    float previous = led;
    for (int block = 0; block < 200; ++block) {
        rig.Run(audio, rig.Constant(0.0f, 0.001));
        const float now = rig.gate.GetParameter(LowPassGate::kLedOut);
        EXPECT_GE(now, 0.0f);
        EXPECT_GE(now, previous * std::exp(-decayPerSecond * 0.001) * 0.999) << block;
        EXPECT_LE(now, previous);
        previous = now;
    }
    EXPECT_LT(previous, 0.01f * led); // 200 ms is nearly nine decay time constants
}

// --- modes --------------------------------------------------------------------------------

// Mode + 2 * ModeModulation selects the constants: below 0.5 the first set, below 1.5 the
// second, from 1.5 the third. Equal selections must render identically.
struct ModeCase {
    uint32_t mode;
    float modulation; // value, -1 to 1
    uint32_t sameAs;  // mode position rendering the same with modulation 0
};

class ModeSelection : public ::testing::TestWithParam<ModeCase> {};

std::vector<float> RenderMode(uint32_t inMode, float inModulation)
{
    GateRig rig(48000.0f);
    rig.Set(LowPassGate::kMode, Position(inMode));
    rig.Set(LowPassGate::kModeModulation, (inModulation + 1.0f) * 0.5f);
    rig.Set(LowPassGate::kLevelAmount, 1.0f);
    std::vector<float> control = rig.Constant(0.0f, 0.1);
    std::fill(control.begin() + control.size() / 5, control.end(), 4.0f);
    return rig.Run(rig.Sine(2000.0, 5.0f, 0.1), control);
}

TEST_P(ModeSelection, RendersAsTheSelectedPosition)
{
    const ModeCase& c = GetParam();
    EXPECT_EQ(RenderMode(c.mode, c.modulation), RenderMode(c.sameAs, 0.0f));
}

INSTANTIATE_TEST_SUITE_P(Boundaries, ModeSelection,
                         ::testing::Values(ModeCase{0, 0.245f, 0},   // 0.49
                                           ModeCase{0, 0.25f, 1},    // 0.5
                                           ModeCase{1, 0.245f, 1},   // 1.49
                                           ModeCase{1, 0.25f, 2},    // 1.5
                                           ModeCase{2, -0.5f, 1},    // 1.0
                                           ModeCase{2, -1.0f, 0},    // 0.0
                                           ModeCase{0, 1.0f, 2}));   // 2.0

// Audibly different, not merely different in their last bits: over the opened stretch, what
// tells any two positions apart is at least half as loud as the louder of them.
TEST(LowPassGate, ThreeModePositionsSoundDifferent)
{
    const std::vector<float> renders[3] = {RenderMode(0, 0.0f), RenderMode(1, 0.0f), RenderMode(2, 0.0f)};
    const size_t from = renders[0].size() / 2;
    const size_t to = renders[0].size();
    for (int a = 0; a < 3; ++a) {
        for (int b = a + 1; b < 3; ++b) {
            std::vector<float> difference(to);
            for (size_t i = from; i < to; ++i) {
                difference[i] = renders[a][i] - renders[b][i];
            }
            const double louder = std::max(Rms(renders[a], from, to), Rms(renders[b], from, to));
            ASSERT_GT(louder, 0.1) << a << " and " << b;
            EXPECT_GT(Rms(difference, from, to), 0.5 * louder) << "positions " << a << " and " << b;
        }
    }
}

// Half open (5 V with the gain pot full): position 0 lowers the level and keeps the tone,
// position 2 keeps the low end and darkens, position 1 lies between the two.
TEST(LowPassGate, ModesTradeLevelAgainstBrightness)
{
    double low[3];
    double brightness[3];
    for (uint32_t mode = 0; mode < kPositions; ++mode) {
        const double open = SteadyGain(48000.0f, mode, 200.0, 0.0f, 0.0f, 1.0f);
        low[mode] = SteadyGain(48000.0f, mode, 200.0, 5.0f, 1.0f, 0.0f) / open;
        brightness[mode] = SteadyGain(48000.0f, mode, 5000.0, 5.0f, 1.0f, 0.0f) /
                           (SteadyGain(48000.0f, mode, 5000.0, 0.0f, 0.0f, 1.0f) * low[mode]);
    }
    EXPECT_LT(low[0], 0.5);
    EXPECT_NEAR(brightness[0], 1.0, 0.2);
    EXPECT_GT(low[1], 0.8);
    EXPECT_GT(low[2], 0.8);
    EXPECT_LT(brightness[2], 0.5);
    EXPECT_LT(brightness[2], brightness[1]);
    EXPECT_LT(brightness[1], brightness[0]);
}

// --- smoothing and modulation -------------------------------------------------------------

TEST(LowPassGate, LevelModulationAloneClosesTheGate)
{
    GateRig rig(48000.0f);
    rig.Set(LowPassGate::kMode, Position(1));
    rig.Set(LowPassGate::kLevelAmount, 1.0f);
    rig.Set(LowPassGate::kVactrolTime, Position(0));
    const std::vector<float> audio = rig.Sine(300.0, 5.0f, 0.2);
    const std::vector<float> control = rig.Constant(8.0f, 0.2);
    const std::vector<float> open = rig.Run(audio, control);
    ASSERT_GT(Rms(open, open.size() / 2, open.size()), 1.0);
    rig.Set(LowPassGate::kLevelAmountModulation, 0.0f); // value -1: gain pot + modulation = 0
    std::vector<float> closed = rig.Run(audio, control);
    closed = rig.Run(audio, control);
    EXPECT_LT(Rms(closed, closed.size() / 2, closed.size()), 0.01);
}

TEST(LowPassGate, ChannelAmountChangesAreSmoothed)
{
    GateRig rig(48000.0f);
    rig.Set(LowPassGate::kLevelOffset, 1.0f);
    const std::vector<float> audio = rig.Sine(100.0, 5.0f, 0.2);
    const std::vector<float> control = rig.Constant(0.0f, 0.2);
    rig.Run(audio, control);
    rig.Set(LowPassGate::kChannelAmount, 1.0f);
    EXPECT_LT(LargestStep(rig.Run(audio, control)), 5.0 * 2.0 * kPi * 100.0 / 48000.0 + 0.02);
}

// --- robustness ---------------------------------------------------------------------------

TEST(LowPassGate, RandomSettingsAndFifteenVoltInputsStayFiniteWithoutSubnormals)
{
    std::mt19937 random(20240611u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> volts(-15.0f, 15.0f);
    for (float rate : {44100.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        GateRig rig(rate, 256);
        const size_t blockSamples = 256;
        const size_t blocks = static_cast<size_t>(2.5 * rate) / blockSamples;
        std::vector<float> audio(blockSamples);
        std::vector<float> control(blockSamples);
        float level = 0.0f;
        for (size_t block = 0; block < blocks; ++block) {
            for (uint32_t index = 0; index < rig.gate.GetParameterCount(); ++index) {
                if (index != LowPassGate::kLedOut && unit(random) < 0.3f) {
                    rig.Set(index, unit(random));
                }
            }
            const int shape = static_cast<int>(block / 8 % 4);
            for (size_t i = 0; i < blockSamples; ++i) {
                switch (shape) {
                case 0: audio[i] = volts(random); break;                       // noise
                case 1: audio[i] = (i / 16) % 2 ? 15.0f : -15.0f; break;        // square
                case 2: audio[i] = 0.0f; break;                                // silence
                default: audio[i] = level; break;                              // held DC
                }
                control[i] = (block % 3 == 0) ? volts(random) : level;
            }
            level = volts(random);
            const std::vector<float> out = rig.Run(audio, control);
            for (float v : out) {
                ASSERT_TRUE(std::isfinite(v)) << "block " << block;
                ASSERT_FALSE(IsSubnormal(v)) << "block " << block;
                ASSERT_LT(std::fabs(v), 1000.0f) << "block " << block;
            }
            const float led = rig.gate.GetParameter(LowPassGate::kLedOut);
            ASSERT_GE(led, 0.0f);
            ASSERT_LE(led, 1.0f);
        }
    }
}

TEST(LowPassGate, DecayAfterABurstEndsInExactSilenceWithoutSubnormals)
{
    // No denormal flushing here: the decay itself must not pass through subnormal values.
    for (uint32_t mode = 0; mode < kPositions; ++mode) {
        GateRig rig(48000.0f, 512);
        rig.Set(LowPassGate::kMode, Position(mode));
        rig.Set(LowPassGate::kLevelAmount, 1.0f);
        rig.Run(rig.Sine(500.0, 10.0f, 0.2), rig.Constant(12.0f, 0.2));
        const std::vector<float> silence = rig.Constant(0.0f, 3.0);
        const std::vector<float> out = rig.Run(silence, silence);
        for (float v : out) {
            ASSERT_FALSE(IsSubnormal(v)) << mode;
        }
        const size_t tail = rig.Samples(0.5);
        EXPECT_TRUE(std::all_of(out.end() - static_cast<std::ptrdiff_t>(tail), out.end(),
                                [](float v) { return v == 0.0f; }))
            << mode;
    }
}

TEST(LowPassGate, ProcessesWithoutControlInput)
{
    GateRig rig(48000.0f);
    rig.Set(LowPassGate::kLevelOffset, 1.0f);
    std::vector<float> audio = rig.Sine(200.0, 5.0f, 0.05);
    std::vector<float> out(audio.size(), std::nanf(""));
    float* inputs[1] = {audio.data()};
    float* outputs[1] = {out.data()};
    dsplibv1::ModuleProcessData data;
    data.mInputs = inputs;
    data.mInputCount = 1;
    data.mOutputs = outputs;
    data.mOutputCount = 1;
    data.mSampleCount = static_cast<int32_t>(std::min<size_t>(audio.size(), 512));
    ASSERT_TRUE(rig.gate.Process(data));
    for (int32_t i = 0; i < data.mSampleCount; ++i) {
        ASSERT_TRUE(std::isfinite(out[static_cast<size_t>(i)]));
    }
}

} // namespace
} // namespace Volmane::HalvernEngine
