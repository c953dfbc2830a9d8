#include "engine/instrument/modules/ModulationOscillator.h"

#include "engine/dsp/EmphasisFilter.h"
#include "engine/parameters/EngineParameters.h"
#include "engine/instrument/tests/ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace Volmane::HalvernEngine {
namespace {

using testing::ApplyConversions;
using testing::IsSubnormal;
using testing::StepPosition;

using MO = ModulationOscillator;

constexpr int32_t kBlock = 64;

struct Settings {
    bool highRange = true;
    bool keyboard = true;
    float offset = 0.5f;
    float amount = 0.0f;
    float fine = 0.0f;
    uint32_t waveform = 0;
};

// A module as a voice holds it: converted records, modulation inputs at their centre (0).
class Oscillator {
public:
    Oscillator(float inRate, const Settings& inSettings) : mRate(inRate)
    {
        ApplyConversions(mModule, ModuleId::ModulationOscillator);
        mModule.SetSampleRate(inRate);
        for (uint32_t k : {MO::kFrequencyAmountModulation, MO::kFrequencyOffsetModulation, MO::kWaveformModulation,
                           MO::kFineModulation}) {
            mModule.SetParameter(k, 0.5f);
        }
        mModule.SetParameter(MO::kRange, StepPosition(inSettings.highRange ? 1 : 0, 2));
        mModule.SetParameter(MO::kKeyboard, StepPosition(inSettings.keyboard ? 1 : 0, 2));
        mModule.SetParameter(MO::kFrequencyOffset, inSettings.offset);
        mModule.SetParameter(MO::kFrequencyAmount, inSettings.amount);
        mModule.SetParameter(MO::kFine, inSettings.fine);
        mModule.SetParameter(MO::kWaveform, StepPosition(inSettings.waveform, 3));
    }

    // Renders inFrames with constant inputs, appending to out0/out1.
    void Render(size_t inFrames, float inKey, float inFm = 0.0f)
    {
        Render(inFrames, [&](size_t) { return inKey; }, [&](size_t) { return inFm; });
    }

    template <typename KeyFn, typename FmFn>
    void Render(size_t inFrames, KeyFn inKey, FmFn inFm)
    {
        std::vector<float> key(kBlock), fm(kBlock), o0(kBlock), o1(kBlock);
        size_t done = 0;
        while (done < inFrames) {
            const int32_t n = static_cast<int32_t>(std::min<size_t>(kBlock, inFrames - done));
            for (int32_t i = 0; i < n; ++i) {
                key[i] = inKey(done + i);
                fm[i] = inFm(done + i);
            }
            float* ins[2] = {key.data(), fm.data()};
            float* outs[2] = {o0.data(), o1.data()};
            dsplibv1::ModuleProcessData d;
            d.mInputs = ins;
            d.mInputCount = 2;
            d.mOutputs = outs;
            d.mOutputCount = 2;
            d.mSampleCount = n;
            EXPECT_TRUE(mModule.Process(d));
            out0.insert(out0.end(), o0.begin(), o0.begin() + n);
            out1.insert(out1.end(), o1.begin(), o1.begin() + n);
            done += static_cast<size_t>(n);
        }
    }

    MO mModule;
    float mRate;
    std::vector<float> out0, out1;
};

// Frequency from the rising mean crossings of x[from, to), interpolated between samples.
double Frequency(const std::vector<float>& inX, size_t inFrom, size_t inTo, float inRate)
{
    inTo = std::min(inTo, inX.size());
    double mean = 0.0;
    for (size_t i = inFrom; i < inTo; ++i) {
        mean += inX[i];
    }
    mean /= static_cast<double>(inTo - inFrom);
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = inFrom + 1; i < inTo; ++i) {
        if (inX[i - 1] < mean && inX[i] >= mean) {
            const double t = static_cast<double>(i - 1) + (mean - inX[i - 1]) / (inX[i] - inX[i - 1]);
            if (first < 0.0) {
                first = t;
            }
            last = t;
            ++crossings;
        }
    }
    return crossings < 2 ? 0.0 : (crossings - 1) / (last - first) * inRate;
}

double SteadyFrequency(float inRate, const Settings& inSettings, float inKey, double inSeconds = 1.0)
{
    Oscillator osc(inRate, inSettings);
    osc.Render(static_cast<size_t>(inRate * inSeconds), inKey);
    return Frequency(osc.out1, static_cast<size_t>(inRate * inSeconds * 0.3), osc.out1.size(), inRate);
}

const float kRates[] = {44100.0f, 48000.0f, 96000.0f, 192000.0f};

// The keyboard's 1.2 volts per octave, in both ranges, at every rate.
TEST(ModulationOscillatorTest, KeyVoltageTracksOneOctavePerOnePointTwoVolts)
{
    struct Case {
        bool highRange;
        float offset;
        double seconds;
    };
    for (const Case c : {Case{true, 0.5f, 0.5}, Case{false, 1.0f, 1.5}}) {
        for (float rate : kRates) {
            Settings s;
            s.highRange = c.highRange;
            s.offset = c.offset;
            const double f0 = SteadyFrequency(rate, s, 0.0f, c.seconds);
            ASSERT_GT(f0, 0.0) << rate;
            for (int octave = 1; octave <= 3; ++octave) {
                const double f = SteadyFrequency(rate, s, 1.2f * static_cast<float>(octave), c.seconds);
                EXPECT_NEAR(std::log2(f / f0), octave, 0.02)
                    << "rate " << rate << " high " << c.highRange << " octave " << octave;
            }
        }
    }
}

TEST(ModulationOscillatorTest, KeyboardOffIgnoresTheKeyVoltage)
{
    for (bool high : {true, false}) {
        Settings s;
        s.highRange = high;
        s.keyboard = false;
        s.offset = 1.0f;
        const double f0 = SteadyFrequency(48000.0f, s, 0.0f, 1.5);
        const double f1 = SteadyFrequency(48000.0f, s, 3.6f, 1.5);
        ASSERT_GT(f0, 0.0);
        EXPECT_NEAR(f1 / f0, 1.0, 1e-3) << "high " << high;
    }
}

// Frequencies of the two ranges at the offset pot's ends and centre (all other pots at 0, no
// key voltage), the same at every rate.
TEST(ModulationOscillatorTest, RangesSpanTheirFrequencies)
{
    struct Case {
        bool highRange;
        bool keyboard;
        float offset;
        double hz;
    };
    const Case cases[] = {
        {true, false, 0.0f, 26.5},   {true, false, 0.5f, 219.0},  {true, false, 1.0f, 1828.0},
        {true, true, 0.0f, 26.5},    {true, true, 0.5f, 218.3},   {true, true, 1.0f, 1833.0},
        {false, false, 0.5f, 1.008}, {false, false, 1.0f, 23.93}, {false, true, 1.0f, 23.93},
    };
    for (const Case& c : cases) {
        for (float rate : {44100.0f, 96000.0f}) {
            Settings s;
            s.highRange = c.highRange;
            s.keyboard = c.keyboard;
            s.offset = c.offset;
            const double seconds = c.hz < 5.0 ? 5.0 : 1.0;
            const double f = SteadyFrequency(rate, s, 0.0f, seconds);
            EXPECT_NEAR(f / c.hz, 1.0, 0.02) << "rate " << rate << " high " << c.highRange << " kb " << c.keyboard
                                             << " offset " << c.offset << " measured " << f;
        }
    }
}

// "Fine" turns the pitch up by a fraction of an octave; the frequency-amount pot scales the
// modulation input, in either direction of the voltage.
TEST(ModulationOscillatorTest, FineAndFrequencyModulation)
{
    Settings s;
    const double base = SteadyFrequency(48000.0f, s, 0.0f, 0.5);
    s.fine = 1.0f;
    const double fine = SteadyFrequency(48000.0f, s, 0.0f, 0.5);
    EXPECT_GT(fine / base, 1.02);
    EXPECT_LT(fine / base, 1.5);

    s.fine = 0.0f;
    s.amount = 0.0f;
    Oscillator still(48000.0f, s);
    still.Render(24000, 0.0f, 5.0f);
    EXPECT_NEAR(Frequency(still.out1, 8000, 24000, 48000.0f) / base, 1.0, 0.01);

    s.amount = 1.0f;
    Oscillator up(48000.0f, s);
    up.Render(24000, 0.0f, 2.0f);
    Oscillator down(48000.0f, s);
    down.Render(24000, 0.0f, -2.0f);
    const double fUp = Frequency(up.out1, 8000, 24000, 48000.0f);
    const double fDown = Frequency(down.out1, 8000, 24000, 48000.0f);
    EXPECT_GT(fUp / base, 1.2);
    EXPECT_LT(fDown / base, 1.0 / 1.2);
}

struct Shape {
    double rising;  // share of samples that rise
    double flat;    // share of samples that hardly move
};

Shape MeasureShape(const std::vector<float>& inX, size_t inFrom)
{
    const auto [lo, hi] = std::minmax_element(inX.begin() + static_cast<std::ptrdiff_t>(inFrom), inX.end());
    const double span = *hi - *lo;
    size_t rising = 0, flat = 0, n = 0;
    for (size_t i = inFrom + 1; i < inX.size(); ++i, ++n) {
        const double d = inX[i] - inX[i - 1];
        rising += d > 0.0 ? 1 : 0;
        flat += std::fabs(d) < 0.0005 * span ? 1 : 0;
    }
    return {static_cast<double>(rising) / n, static_cast<double>(flat) / n};
}

// Triangle rises half the time, the sawtooth rises nearly all the time, the square sits flat.
TEST(ModulationOscillatorTest, WaveformSelectsTheShape)
{
    for (float rate : {44100.0f, 96000.0f}) {
        for (uint32_t w = 0; w < 3; ++w) {
            Settings s;
            s.offset = 0.5f; // about 220 Hz
            s.waveform = w;
            Oscillator osc(rate, s);
            osc.Render(static_cast<size_t>(rate * 0.3), 0.0f);
            EXPECT_EQ(osc.mModule.GetWaveformIndex(), static_cast<int32_t>(w));
            const Shape shape = MeasureShape(osc.out1, static_cast<size_t>(rate * 0.1));
            if (w == 0) {
                EXPECT_NEAR(shape.rising, 0.5, 0.05) << rate;
                EXPECT_LT(shape.flat, 0.1) << rate;
            } else if (w == 1) {
                EXPECT_GT(shape.flat, 0.7) << rate;
            } else {
                EXPECT_GT(shape.rising, 0.9) << rate;
                EXPECT_LT(shape.flat, 0.1) << rate;
            }
        }
    }
}

// "Waveform" + 2 x "WaveformModulation" picks the waveform at the 0.5 and 1.5 boundaries.
TEST(ModulationOscillatorTest, WaveformModulationBoundaries)
{
    struct Case {
        uint32_t waveform;
        float modulation; // value, -1..1
        int32_t index;
    };
    // 0 + 2 x 0.245 = 0.49; 0 + 2 x 0.25 = 0.5; 1 + 2 x 0.245 = 1.49; 1 + 2 x 0.25 = 1.5.
    for (const Case c : {Case{0, 0.245f, 0}, Case{0, 0.25f, 1}, Case{1, 0.245f, 1}, Case{1, 0.25f, 2},
                         Case{2, -0.3f, 1}, Case{2, -1.0f, 0}}) {
        Settings s;
        s.waveform = c.waveform;
        Oscillator osc(48000.0f, s);
        osc.mModule.SetParameter(MO::kWaveformModulation, (c.modulation + 1.0f) / 2.0f);
        osc.Render(kBlock, 0.0f);
        EXPECT_EQ(osc.mModule.GetWaveformIndex(), c.index) << c.waveform << " " << c.modulation;
    }
}

// In the high range the quantised offset uses the table entry and jumps to it; in the low range
// the quantise switch has no effect.
TEST(ModulationOscillatorTest, QuantisedOffset)
{
    const float rate = 48000.0f;
    for (uint32_t position : {10u, 36u, 72u}) {
        Settings s;
        s.offset = ModulationOscillatorQuantisedOffsets[position];
        const double continuous = SteadyFrequency(rate, s, 0.0f, 0.5);

        s.offset = 0.0f;
        Oscillator osc(rate, s);
        osc.mModule.SetParameter(MO::kFrequencyOffsetIsQuantized, StepPosition(1, 2));
        osc.mModule.SetParameter(MO::kFrequencyOffsetQuantized, StepPosition(position, 73));
        osc.Render(static_cast<size_t>(rate * 0.5), 0.0f);
        EXPECT_NEAR(Frequency(osc.out1, static_cast<size_t>(rate * 0.15), osc.out1.size(), rate) / continuous, 1.0,
                    0.005)
            << position;
    }

    // From a settled low offset: the quantised change arrives at once, the continuous one glides
    // (the smoother's time constant is 10 ms).
    Settings s;
    s.offset = 0.0f;
    Oscillator jump(rate, s);
    Oscillator glide(rate, s);
    jump.Render(static_cast<size_t>(rate * 0.5), 0.0f);
    glide.Render(static_cast<size_t>(rate * 0.5), 0.0f);
    // Entry 28 is 0.36375; the continuous pot goes to the same value.
    const uint32_t entry = 28;
    jump.mModule.SetParameter(MO::kFrequencyOffsetQuantized, StepPosition(entry, 73));
    jump.mModule.SetParameter(MO::kFrequencyOffsetIsQuantized, StepPosition(1, 2));
    glide.mModule.SetParameter(MO::kFrequencyOffset, ModulationOscillatorQuantisedOffsets[entry]);
    const size_t start = jump.out1.size();
    jump.Render(static_cast<size_t>(rate * 0.5), 0.0f);
    glide.Render(static_cast<size_t>(rate * 0.5), 0.0f);
    const size_t early = start + static_cast<size_t>(rate * 0.02);
    const double settled = Frequency(jump.out1, start + static_cast<size_t>(rate * 0.2), jump.out1.size(), rate);
    EXPECT_NEAR(settled / SteadyFrequency(rate, Settings{true, true, ModulationOscillatorQuantisedOffsets[entry]}, 0.0f, 0.5),
                1.0, 0.005);
    EXPECT_NEAR(Frequency(jump.out1, start + kBlock, early, rate) / settled, 1.0, 0.03);
    EXPECT_LT(Frequency(glide.out1, start + kBlock, early, rate) / settled, 0.9);

    // Low range: the switch and the table are ignored, the continuous pot rules.
    Settings low;
    low.highRange = false;
    low.offset = 1.0f;
    const double lowFree = SteadyFrequency(rate, low, 0.0f, 1.0);
    Oscillator lowQuantised(rate, low);
    lowQuantised.mModule.SetParameter(MO::kFrequencyOffsetIsQuantized, StepPosition(1, 2));
    lowQuantised.mModule.SetParameter(MO::kFrequencyOffsetQuantized, StepPosition(0, 73));
    lowQuantised.Render(static_cast<size_t>(rate), 0.0f);
    EXPECT_NEAR(Frequency(lowQuantised.out1, static_cast<size_t>(rate * 0.3), lowQuantised.out1.size(), rate) / lowFree,
                1.0, 1e-3);
}

// Output 1 is the waveform before the emphasis: running the emphasis over it, scaled back,
// gives output 0; the emphasis lifts the high frequencies of output 0 only.
TEST(ModulationOscillatorTest, OutputOneIsTheWaveformBeforeEmphasis)
{
    for (uint32_t w = 0; w < 3; ++w) {
        Settings s;
        s.offset = 0.9f;
        s.waveform = w;
        Oscillator osc(44100.0f, s);
        osc.Render(20000, 1.0f);
        std::vector<float> rebuilt(osc.out1.size());
        for (size_t i = 0; i < rebuilt.size(); ++i) {
            rebuilt[i] = (osc.out1[i] - 5.4783583f) / 1.3723829f;
        }
        float on = 1.0f;
        dsp::EmphasisFilter emphasis;
        emphasis.SetSwitch(&on);
        emphasis.Prepare();
        std::vector<float> boosted(rebuilt.size());
        emphasis.ProcessBlock(rebuilt.data(), boosted.data(), static_cast<int32_t>(rebuilt.size()));
        double worst = 0.0, emphasised = 0.0;
        for (size_t i = 0; i < boosted.size(); ++i) {
            worst = std::max(worst, static_cast<double>(std::fabs(boosted[i] - osc.out0[i])));
            emphasised = std::max(emphasised, static_cast<double>(std::fabs(rebuilt[i] - osc.out0[i])));
        }
        EXPECT_LT(worst, 2e-4) << w;
        EXPECT_GT(emphasised, 0.05) << w;
    }
}

// Random settings and inputs anywhere in +-15 V, changed every block, for seconds of audio.
TEST(ModulationOscillatorTest, RandomSweepStaysFiniteAndBounded)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> volts(-15.0f, 15.0f);
    for (float rate : {44100.0f, 96000.0f}) {
        Settings s;
        Oscillator osc(rate, s);
        const size_t blocks = static_cast<size_t>(rate * 3.0f) / kBlock;
        size_t bad = 0, subnormal = 0;
        float peak = 0.0f;
        for (size_t b = 0; b < blocks; ++b) {
            if (b % 8 == 0) {
                const uint32_t k = static_cast<uint32_t>(rng() % osc.mModule.GetParameterCount());
                osc.mModule.SetParameter(k, unit(rng));
            }
            const int mode = static_cast<int>(b / 50 % 3); // constant, noise, extreme
            const float held = volts(rng);
            osc.out0.clear();
            osc.out1.clear();
            osc.Render(
                kBlock, [&](size_t) { return mode == 0 ? held : (mode == 1 ? volts(rng) : 15.0f); },
                [&](size_t) { return mode == 0 ? -held : (mode == 1 ? volts(rng) : -15.0f); });
            for (size_t i = 0; i < osc.out0.size(); ++i) {
                for (float v : {osc.out0[i], osc.out1[i]}) {
                    bad += std::isfinite(v) ? 0 : 1;
                    subnormal += IsSubnormal(v) ? 1 : 0;
                    peak = std::max(peak, std::fabs(v));
                }
            }
        }
        EXPECT_EQ(bad, 0u) << rate;
        EXPECT_EQ(subnormal, 0u) << rate;
        EXPECT_LT(peak, 100.0f) << rate;
    }
}

// After SetSampleRate the module starts from rest every time: the same settings render the same
// samples, whatever ran before.
TEST(ModulationOscillatorTest, ResetRestartsFromRest)
{
    Settings s;
    s.offset = 0.7f;
    Oscillator fresh(48000.0f, s);
    fresh.Render(4096, 0.5f);

    Oscillator used(48000.0f, s);
    used.Render(10000, 7.0f, -9.0f);
    used.mModule.SetSampleRate(48000.0f);
    used.out0.clear();
    used.out1.clear();
    used.Render(4096, 0.5f);
    EXPECT_EQ(fresh.out0, used.out0);
    EXPECT_EQ(fresh.out1, used.out1);
}

} // namespace
} // namespace Volmane::HalvernEngine
