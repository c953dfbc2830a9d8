// The complex oscillator's wave shaper: its oversampling per rate, its path selection, the whole
// oscillator (core into shaper) keeping its pitch at every rate, and a sweep that stays finite.

#include "engine/instrument/modules/ComplexOscPartOne.h"
#include "engine/instrument/modules/ComplexOscPartTwo.h"
#include "engine/tables/EngineTables.h"
#include "engine/instrument/tests/ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace Volmane::HalvernEngine {
namespace {

using testing::MeasureFrequency;

using Core = ComplexOscPartOne;
using Shaper = ComplexOscPartTwo;

constexpr int kBlock = 128;

// The pair as one voice wires it: core outputs 1 (pulse) and 0 (core voltage) into the shaper's
// inputs 0 and 1, a timbre voltage into its input 2.
class Oscillator {
public:
    explicit Oscillator(float inRate, float inOffset = 0.35f)
    {
        mCore.SetParameter(Core::kPitchAmountModulation, 0.5f);
        mCore.SetParameter(Core::kPitchOffsetModulation, 0.5f);
        mCore.SetParameter(Core::kFineModulation, 0.5f);
        mCore.SetParameter(Core::kKeyboard, 0.75f);
        mCore.SetParameter(Core::kPitchOffset, inOffset);
        for (uint32_t p : {Shaper::kWaveformTypeModulation, Shaper::kWaveformMixModulation,
                           Shaper::kTimbreAmountModulation, Shaper::kTimbreOffsetModulation}) {
            mShaper.SetParameter(p, 0.5f);
        }
        mCore.SetSampleRate(inRate);
        mShaper.SetSampleRate(inRate);
    }

    Core& core() { return mCore; }
    Shaper& shaper() { return mShaper; }

    template <typename InputFn>
    std::vector<float> Run(int inFrames, InputFn&& inInputs)
    {
        std::vector<float> output(static_cast<size_t>(inFrames));
        std::vector<float> key(kBlock), pitch(kBlock), linear(kBlock), timbre(kBlock), ramp(kBlock), pulse(kBlock);
        for (int start = 0; start < inFrames; start += kBlock) {
            const int count = std::min(kBlock, inFrames - start);
            for (int i = 0; i < count; ++i) {
                const size_t j = static_cast<size_t>(i);
                inInputs(start + i, key[j], pitch[j], linear[j], timbre[j]);
            }
            float* coreIn[3] = {key.data(), pitch.data(), linear.data()};
            float* coreOut[2] = {ramp.data(), pulse.data()};
            dsplibv1::ModuleProcessData coreData;
            coreData.mInputs = coreIn;
            coreData.mInputCount = 3;
            coreData.mOutputs = coreOut;
            coreData.mOutputCount = 2;
            coreData.mSampleCount = count;
            EXPECT_TRUE(mCore.Process(coreData));

            float* shaperIn[3] = {pulse.data(), ramp.data(), timbre.data()};
            float* shaperOut[1] = {output.data() + start};
            dsplibv1::ModuleProcessData shaperData;
            shaperData.mInputs = shaperIn;
            shaperData.mInputCount = 3;
            shaperData.mOutputs = shaperOut;
            shaperData.mOutputCount = 1;
            shaperData.mSampleCount = count;
            EXPECT_TRUE(mShaper.Process(shaperData));
        }
        return output;
    }

    std::vector<float> RunConstant(int inFrames, float inKey, float inTimbre = 0.0f)
    {
        return Run(inFrames, [&](int, float& key, float& pitch, float& linear, float& timbre) {
            key = inKey;
            pitch = 0.0f;
            linear = 0.0f;
            timbre = inTimbre;
        });
    }

private:
    Core mCore;
    Shaper mShaper;
};

// ---- tables of the shaper's own numbers -------------------------------------------------------------

TEST(WaveShaper, OversamplingFactorPerRate)
{
    const struct {
        float rate;
        uint32_t factor;
    } cases[] = {{44100.0f, 8},  {48000.0f, 8},  {88200.0f, 4},  {96000.0f, 4},
                 {176400.0f, 2}, {192000.0f, 2}, {352800.0f, 1}, {384000.0f, 1}};
    for (const auto& c : cases) {
        Shaper shaper;
        shaper.SetSampleRate(c.rate);
        EXPECT_EQ(shaper.GetOversampling(), c.factor) << c.rate;
        EXPECT_EQ(Shaper::OversamplingFor(c.rate), c.factor) << c.rate;
        // Each filter set has unity gain at 0 Hz.
        if (c.factor > 1) {
            const Shaper::Coefficients& s = Shaper::FilterSet(c.factor);
            const double gain = (2.0 * s.b0 + 2.0 * s.b1 + s.b2) / (1.0 - s.a1 - s.a2 - s.a3 - s.a4);
            EXPECT_NEAR(gain, 1.0, 1e-6) << c.factor;
        }
    }
}

TEST(WaveShaper, PathThresholds)
{
    const struct {
        float type;
        float modulation;
        int path;
    } cases[] = {{0.49f, 0.0f, 0}, {0.5f, 0.0f, 1}, {1.49f, 0.0f, 1}, {1.5f, 0.0f, 2},
                 {0.0f, 0.245f, 0}, {0.0f, 0.25f, 1}, {1.0f, 0.25f, 2}, {2.0f, -0.76f, 0},
                 {2.0f, -0.26f, 1}, {2.0f, -1.0f, 0}, {0.0f, 1.0f, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(Shaper::PathFor(c.type, c.modulation), c.path) << c.type << " + 2 x " << c.modulation;
    }
}

// Renders the oscillator with a given waveform type position (0..2) and type modulation value.
std::vector<float> RenderPath(uint32_t inType, float inModulation, float inMix)
{
    Oscillator osc(48000.0f);
    osc.shaper().SetParameter(Shaper::kWaveformType, (static_cast<float>(inType) + 0.5f) / 3.0f);
    osc.shaper().SetParameter(Shaper::kWaveformTypeModulation, 0.5f * (inModulation + 1.0f));
    osc.shaper().SetParameter(Shaper::kWaveformMix, inMix);
    return osc.RunConstant(9600, 0.0f);
}

double Distance(const std::vector<float>& inA, const std::vector<float>& inB)
{
    double sum = 0.0;
    for (size_t i = 0; i < inA.size(); ++i) {
        sum += std::fabs(static_cast<double>(inA[i]) - inB[i]);
    }
    return sum / static_cast<double>(inA.size());
}

TEST(WaveShaper, ModulationSelectsThePathsThroughTheModule)
{
    // With the mix vactrol lit the path is clearly audible; each selector value must sound
    // exactly like the plain position it maps to.
    constexpr float kMix = 1.0f;
    const std::vector<float> path0 = RenderPath(0, 0.0f, kMix);
    const std::vector<float> path1 = RenderPath(1, 0.0f, kMix);
    const std::vector<float> path2 = RenderPath(2, 0.0f, kMix);
    ASSERT_GT(Distance(path0, path1), 1e-3);
    ASSERT_GT(Distance(path1, path2), 1e-3);
    ASSERT_GT(Distance(path0, path2), 1e-3);

    EXPECT_EQ(RenderPath(0, 0.24f, kMix), path0); // 0.48
    EXPECT_EQ(RenderPath(0, 0.25f, kMix), path1); // 0.5
    EXPECT_EQ(RenderPath(1, 0.24f, kMix), path1); // 1.48
    EXPECT_EQ(RenderPath(1, 0.25f, kMix), path2); // 1.5
    EXPECT_EQ(RenderPath(2, -1.0f, kMix), path0); // 0
}

TEST(WaveShaper, StartsFromTheTablesRestValue)
{
    // The folder's previous table value starts at the table's value at the rest argument.
    const auto& T = tables::WavefolderTable;
    const float o = 136.5f * -0.028268056f + 2047.5f;
    const auto j = static_cast<size_t>(o);
    EXPECT_NEAR(T[j] + (T[j + 1] - T[j]) * (o - static_cast<float>(j)), 2.7293007f, 1e-4f);
}

// ---- the whole oscillator as sound ------------------------------------------------------------------

TEST(WaveShaper, SamePitchAtEveryRate)
{
    for (uint32_t type : {0u, 1u, 2u}) {
        double reference = 0.0;
        for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
            Oscillator osc(rate);
            osc.shaper().SetParameter(Shaper::kWaveformType, (static_cast<float>(type) + 0.5f) / 3.0f);
            osc.shaper().SetParameter(Shaper::kWaveformMix, 1.0f);
            osc.RunConstant(static_cast<int>(rate / 5), 1.2f);
            const std::vector<float> out = osc.RunConstant(static_cast<int>(rate), 1.2f);
            const double f = MeasureFrequency(out, rate);
            if (reference == 0.0) {
                reference = f;
                ASSERT_GT(reference, 50.0) << "type " << type;
            }
            EXPECT_NEAR(f / reference, 1.0, 0.01) << "type " << type << " at " << rate << " Hz: " << f
                                                  << " against " << reference;
        }
    }
}

TEST(WaveShaper, RandomParametersAndFullScaleInputsStayFinite)
{
    std::mt19937 random(777);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> volts(-15.0f, 15.0f);
    for (float rate : {44100.0f, 96000.0f, 192000.0f, 384000.0f}) {
        Oscillator osc(rate);
        const int frames = static_cast<int>(rate * (rate > 100000.0f ? 1.0f : 2.5f));
        int pattern = 0;
        const std::vector<float> out = osc.Run(frames, [&](int frame, float& key, float& pitch, float& linear,
                                                           float& timbre) {
            if (frame % kBlock == 0) {
                for (uint32_t p = 0; p < osc.core().GetParameterCount(); ++p) {
                    if (unit(random) < 0.2f) {
                        osc.core().SetParameter(p, unit(random));
                    }
                }
                for (uint32_t p = 0; p < osc.shaper().GetParameterCount(); ++p) {
                    if (unit(random) < 0.2f) {
                        osc.shaper().SetParameter(p, unit(random));
                    }
                }
                pattern = static_cast<int>(unit(random) * 4.0f);
            }
            switch (pattern) {
            case 0:
                key = volts(random);
                pitch = volts(random);
                linear = volts(random);
                timbre = volts(random);
                break;
            case 1:
                key = pitch = linear = timbre = 15.0f;
                break;
            case 2:
                key = pitch = linear = timbre = -15.0f;
                break;
            default:
                key = pitch = linear = timbre = (frame & 1) ? 15.0f : -15.0f;
                break;
            }
        });
        for (size_t i = 0; i < out.size(); ++i) {
            ASSERT_TRUE(std::isfinite(out[i])) << "sample " << i << " at " << rate;
            ASSERT_LT(std::fabs(out[i]), 1000.0f) << "sample " << i << " at " << rate;
        }
    }
}

TEST(WaveShaper, ShaperInputsOutsideTheirRangeStayFinite)
{
    // Direct drive of the shaper with extreme values on every input.
    Shaper shaper;
    shaper.SetSampleRate(48000.0f);
    shaper.SetParameter(Shaper::kWaveformMix, 1.0f);
    shaper.SetParameter(Shaper::kTimbreAmount, 1.0f);
    std::vector<float> in0(256), in1(256), in2(256), out(256);
    float* inputs[3] = {in0.data(), in1.data(), in2.data()};
    float* outputs[1] = {out.data()};
    dsplibv1::ModuleProcessData data;
    data.mInputs = inputs;
    data.mInputCount = 3;
    data.mOutputs = outputs;
    data.mOutputCount = 1;
    data.mSampleCount = 256;
    for (float v : {15.0f, -15.0f, 100.0f, -100.0f, 1e9f, -1e9f, std::nanf(""), INFINITY, -INFINITY}) {
        for (int i = 0; i < 256; ++i) {
            in0[static_cast<size_t>(i)] = (i % 2) ? v : -v;
            in1[static_cast<size_t>(i)] = v;
            in2[static_cast<size_t>(i)] = -v;
        }
        for (int b = 0; b < 20; ++b) {
            ASSERT_TRUE(shaper.Process(data));
            for (float sample : out) {
                ASSERT_TRUE(std::isfinite(sample)) << v;
            }
        }
    }
}

} // namespace
} // namespace Volmane::HalvernEngine
