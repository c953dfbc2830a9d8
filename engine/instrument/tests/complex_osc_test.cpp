// The complex oscillator's core as sound: pitch per volt, pitch across sample rates, the rest
// values it starts from, and inputs that would make the switching loop of its core spin.

#include "engine/instrument/modules/ComplexOscPartOne.h"
#include "engine/instrument/tests/ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace Volmane::HalvernEngine {
namespace {

using testing::MeasureFrequency;

using Osc = ComplexOscPartOne;

constexpr int kBlock = 128;

// Normalised values: linear 0..1 parameters take the value itself, -1..1 modulations 0.5 for 0,
// two-position switches 0.75 for "on".
void Prepare(Osc& ioOsc, float inRate, float inOffset, float inKeyboard = 1.0f)
{
    ioOsc.SetParameter(Osc::kPitchAmountModulation, 0.5f);
    ioOsc.SetParameter(Osc::kPitchOffsetModulation, 0.5f);
    ioOsc.SetParameter(Osc::kFineModulation, 0.5f);
    ioOsc.SetParameter(Osc::kKeyboard, inKeyboard > 0.5f ? 0.75f : 0.25f);
    ioOsc.SetParameter(Osc::kPitchOffset, inOffset);
    ioOsc.SetSampleRate(inRate);
}

struct Render {
    std::vector<float> core, pulse;
};

// Runs the oscillator in blocks with per-sample inputs from a generator.
template <typename InputFn>
Render RunWith(Osc& ioOsc, int inFrames, InputFn&& inInputs)
{
    Render result;
    result.core.assign(static_cast<size_t>(inFrames), 0.0f);
    result.pulse.assign(static_cast<size_t>(inFrames), 0.0f);
    std::vector<float> k0(kBlock), k1(kBlock), k2(kBlock);
    for (int start = 0; start < inFrames; start += kBlock) {
        const int count = std::min(kBlock, inFrames - start);
        for (int i = 0; i < count; ++i) {
            inInputs(start + i, k0[static_cast<size_t>(i)], k1[static_cast<size_t>(i)], k2[static_cast<size_t>(i)]);
        }
        float* inputs[3] = {k0.data(), k1.data(), k2.data()};
        float* outputs[2] = {result.core.data() + start, result.pulse.data() + start};
        dsplibv1::ModuleProcessData data;
        data.mInputs = inputs;
        data.mInputCount = 3;
        data.mOutputs = outputs;
        data.mOutputCount = 2;
        data.mSampleCount = count;
        EXPECT_TRUE(ioOsc.Process(data));
    }
    return result;
}

Render RunConstant(Osc& ioOsc, int inFrames, float inKey, float inPitch = 0.0f, float inLinear = 0.0f)
{
    return RunWith(ioOsc, inFrames, [&](int, float& k0, float& k1, float& k2) {
        k0 = inKey;
        k1 = inPitch;
        k2 = inLinear;
    });
}

bool AllFinite(const Render& inRender)
{
    for (size_t i = 0; i < inRender.core.size(); ++i) {
        if (!std::isfinite(inRender.core[i]) || !std::isfinite(inRender.pulse[i])) {
            return false;
        }
    }
    return true;
}

// ---- pitch ---------------------------------------------------------------------------------------

struct OctaveCase {
    float rate;
    float offset;
};

class OctavePerVolt : public ::testing::TestWithParam<OctaveCase> {};

TEST_P(OctavePerVolt, FrequencyDoublesPer1Point2Volts)
{
    const OctaveCase c = GetParam();
    Osc osc;
    Prepare(osc, c.rate, c.offset);
    RunConstant(osc, static_cast<int>(c.rate / 10), 0.0f); // pots settled
    double previous = 0.0;
    for (float key : {0.0f, 1.2f, 2.4f, 3.6f}) {
        const Render r = RunConstant(osc, static_cast<int>(c.rate), key);
        const double f = MeasureFrequency(r.core, c.rate);
        ASSERT_GT(f, 5.0) << "key " << key;
        EXPECT_NEAR(MeasureFrequency(r.pulse, c.rate) / f, 1.0, 0.002) << "both outputs share the pitch";
        if (previous > 0.0) {
            EXPECT_NEAR(f / previous, 2.0, 0.02) << "key " << key << " V at " << c.rate << " Hz: " << previous
                                                  << " -> " << f;
        }
        previous = f;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, OctavePerVolt,
                         ::testing::Values(OctaveCase{48000.0f, 0.0f}, OctaveCase{48000.0f, 0.35f},
                                           OctaveCase{96000.0f, 0.35f}, OctaveCase{44100.0f, 0.35f}, OctaveCase{192000.0f, 0.2f}));

TEST(ComplexOscCore, SamePitchAtEveryRate)
{
    for (float offset : {0.2f, 0.5f}) {
        double reference = 0.0;
        for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
            Osc osc;
            Prepare(osc, rate, offset);
            RunConstant(osc, static_cast<int>(rate / 10), 0.0f);
            const double f = MeasureFrequency(RunConstant(osc, static_cast<int>(rate), 1.2f).core, rate);
            if (reference == 0.0) {
                reference = f;
                ASSERT_GT(reference, 20.0);
            }
            EXPECT_NEAR(f / reference, 1.0, 0.01) << "offset " << offset << " at " << rate << " Hz: " << f
                                                  << " against " << reference;
        }
    }
}

TEST(ComplexOscCore, CoreRunsTwicePerSampleBelow88200)
{
    const struct {
        float rate;
        uint32_t factor;
    } cases[] = {{44100.0f, 2}, {48000.0f, 2}, {88199.0f, 2}, {88200.0f, 1}, {96000.0f, 1}, {192000.0f, 1}};
    for (const auto& c : cases) {
        Osc osc;
        osc.SetSampleRate(c.rate);
        EXPECT_EQ(osc.GetOversampling(), c.factor) << c.rate;
    }
}

TEST(ComplexOscCore, OffsetRaisesPitchAndQuantisedOffsetJumps)
{
    constexpr float kRate = 48000.0f;
    Osc osc;
    Prepare(osc, kRate, 0.0f);
    RunConstant(osc, 4800, 0.0f);
    const double low = MeasureFrequency(RunConstant(osc, 48000, 0.0f).core, kRate);

    // The continuous offset glides (0.01 s time constant) ...
    osc.SetParameter(Osc::kPitchOffset, 0.5f);
    const Render glide = RunConstant(osc, 48000, 0.0f);
    const double high = MeasureFrequency(glide.core, kRate);
    EXPECT_GT(high, 4.0 * low);

    // ... the quantised one is applied from the next block: the first 20 ms already run at the
    // pitch of its table entry (position 36 is 0.493, close to 0.5).
    Osc quantised;
    Prepare(quantised, kRate, 0.0f);
    RunConstant(quantised, 4800, 0.0f);
    quantised.SetParameter(Osc::kPitchOffsetIsQuantized, 0.75f);
    quantised.SetParameter(Osc::kPitchOffsetQuantized, (36.0f + 0.5f) / 73.0f);
    const Render jump = RunConstant(quantised, 2 * 960, 0.0f);
    const double early = MeasureFrequency(jump.core, kRate); // second half: 20..40 ms
    EXPECT_NEAR(early / high, 1.0, 0.06) << early << " against " << high;
}

// ---- rest values ----------------------------------------------------------------------------------

TEST(ComplexOscCore, FirstSamplesAreTheRestValues)
{
    // Driven past its fastest cycle from the first sample on (quantised offset at the top, 15 V
    // on the key input), the core writes its rest values; the down-sampling and coupling
    // filters start settled on them, so the outputs hold them from sample 0 without a transient.
    for (float rate : {44100.0f, 48000.0f}) {
        Osc osc;
        Prepare(osc, rate, 0.0f);
        osc.SetParameter(Osc::kPitchOffsetIsQuantized, 0.75f);
        osc.SetParameter(Osc::kPitchOffsetQuantized, 1.0f);
        osc.SetSampleRate(rate);
        const Render r = RunConstant(osc, 512, 15.0f);
        for (size_t i = 0; i < r.core.size(); ++i) {
            ASSERT_NEAR(r.core[i], Osc::kCoreRest, 1e-5f) << "sample " << i << " at " << rate;
            ASSERT_NEAR(r.pulse[i], Osc::kPulseRest, 1e-5f) << "sample " << i << " at " << rate;
        }
    }
    // In normal running the core voltage continues from its rest value.
    for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
        Osc osc;
        Prepare(osc, rate, 0.3f);
        const Render r = RunConstant(osc, 4, 0.0f);
        EXPECT_NEAR(r.core[0], Osc::kCoreRest, 0.005f) << rate;
    }
}

// ---- robustness -----------------------------------------------------------------------------------

TEST(ComplexOscCore, RandomParametersAndFullScaleInputsStayFinite)
{
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> volts(-15.0f, 15.0f);
    for (float rate : {44100.0f, 96000.0f, 192000.0f}) {
        Osc osc;
        osc.SetSampleRate(rate);
        const int frames = static_cast<int>(rate * 3.0f);
        int pattern = 0;
        const Render r = RunWith(osc, frames, [&](int frame, float& k0, float& k1, float& k2) {
            if (frame % kBlock == 0) {
                for (uint32_t p = 0; p < osc.GetParameterCount(); ++p) {
                    if (unit(random) < 0.2f) {
                        osc.SetParameter(p, unit(random));
                    }
                }
                pattern = static_cast<int>(unit(random) * 4.0f);
            }
            switch (pattern) {
            case 0: // noise
                k0 = volts(random);
                k1 = volts(random);
                k2 = volts(random);
                break;
            case 1: // all at the top rail
                k0 = k1 = k2 = 15.0f;
                break;
            case 2: // all at the bottom rail
                k0 = k1 = k2 = -15.0f;
                break;
            default: // full-scale square at half the sample rate
                k0 = k1 = k2 = (frame & 1) ? 15.0f : -15.0f;
                break;
            }
        });
        ASSERT_TRUE(AllFinite(r)) << rate;
        for (size_t i = 0; i < r.core.size(); ++i) {
            ASSERT_LT(std::fabs(r.core[i]), 50.0f) << i;
            ASSERT_LT(std::fabs(r.pulse[i]), 50.0f) << i;
        }
    }
}

TEST(ComplexOscCore, InputsThatWouldSpinTheCoreEndAndRecover)
{
    // A NaN or infinite voltage reaching the core leaves both of its switching tests false, so
    // an unguarded loop would alternate between its phases forever (this test would hang). The
    // module must finish each block, write finite values, and oscillate normally once the inputs
    // are sane.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {nan, inf, -inf, 1e30f, -1e30f, 1e6f};
    for (float rate : {48000.0f, 96000.0f}) {
        Osc reference;
        Prepare(reference, rate, 0.3f);
        RunConstant(reference, static_cast<int>(rate / 10), 0.0f);
        const double expected = MeasureFrequency(RunConstant(reference, static_cast<int>(rate), 0.0f).core, rate);
        ASSERT_GT(expected, 20.0);

        for (int channel = 0; channel < 3; ++channel) {
            for (float bad : values) {
                Osc osc;
                Prepare(osc, rate, 0.3f);
                const Render wild = RunWith(osc, 4096, [&](int frame, float& k0, float& k1, float& k2) {
                    k0 = k1 = k2 = 0.0f;
                    float& target = channel == 0 ? k0 : channel == 1 ? k1 : k2;
                    target = (frame % 3 == 0) ? bad : -bad;
                });
                ASSERT_TRUE(AllFinite(wild)) << "input " << channel << " = " << bad << " at " << rate;

                RunConstant(osc, static_cast<int>(rate / 2), 0.0f);
                const double recovered = MeasureFrequency(RunConstant(osc, static_cast<int>(rate), 0.0f).core, rate);
                EXPECT_NEAR(recovered / expected, 1.0, 0.01)
                    << "input " << channel << " = " << bad << " at " << rate;
            }
        }
    }
}

} // namespace
} // namespace Volmane::HalvernEngine
