// The keyboard preset voltages rendered on their own: pad selection, the knob-to-voltage
// curve and its clamps, the lamp, the slew and the jump, and the voltage offered to the
// keyboard.

#include "engine/instrument/modules/KeyboardPreset.h"
#include "engine/parameters/EngineParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace Volmane::HalvernEngine {
namespace {

constexpr float kRate = 48000.0f;
constexpr float kSlewPerSample = 252.5f / kRate;

using P = KeyboardPreset;

class PresetRig {
public:
    PresetRig()
    {
        for (const EngineParameter& parameter : kEngineParameters) {
            if (parameter.owner != ModuleId::KeyboardPreset) {
                continue;
            }
            const ParameterConversion& c = parameter.conversion;
            if (c.kind == ConversionKind::Stepped) {
                preset.SetParameterStepCount(parameter.index, c.positions);
            } else if (c.kind != ConversionKind::None) {
                preset.SetParameterRange(parameter.index, UnitRecordKind(c.kind), c.start, c.end, c.shape);
            }
        }
        preset.SetSampleRate(kRate);
        for (uint32_t m = P::kKnob1Modulation; m <= P::kPadModulation; m += 2) {
            preset.SetParameter(m, 0.5f); // modulations at 0
        }
        output.assign(4096, 0.0f);
        pointer = output.data();
    }

    void SetPad(uint32_t inPad) { preset.SetParameter(P::kPad, (static_cast<float>(inPad) + 0.5f) / 4.0f); }
    void SetAddToMain(uint32_t inMode)
    {
        preset.SetParameter(P::kAddToMain, (static_cast<float>(inMode) + 0.5f) / 3.0f);
    }
    void SetKnob(uint32_t inKnob, float inValue) { preset.SetParameter(P::kKnob1 + 2 * inKnob, inValue); }

    void Run(int32_t inFrames)
    {
        dsplibv1::ModuleProcessData data;
        data.mOutputs = &pointer;
        data.mOutputCount = 1;
        data.mSampleCount = inFrames;
        frames = inFrames;
        ASSERT_TRUE(preset.Process(data));
    }

    float Last() const { return output[static_cast<size_t>(frames - 1)]; }
    float Value(uint32_t inIndex) const { return preset.GetParameterValue(inIndex); }

    KeyboardPreset preset;
    std::vector<float> output;
    float* pointer = nullptr;
    int32_t frames = 0;
};

TEST(KeyboardPreset, KnobToVoltageCurveAndLamp)
{
    struct CurveCase {
        float knob;
        float volts;
        float lamp;
    };
    const CurveCase cases[] = {
        {0.0f, 0.0f, 0.0f},
        {0.1047f, 0.0f, 0.0f},                                        // below the curve's foot
        {0.2f, 12.932834f * 0.2f - 1.3543888f, 0.0f},                 // lamp still dark below 0.3
        {0.5f, 12.932834f * 0.5f - 1.3543888f, 1.6666666f * 0.5f - 0.5f},
        {0.75f, 12.932834f * 0.75f - 1.3543888f, 1.6666666f * 0.75f - 0.5f},
        {0.9009f, 10.297f, 1.0f},                                     // the top clamp
        {1.0f, 10.297f, 1.0f},
    };
    for (const CurveCase& c : cases) {
        SCOPED_TRACE("knob " + std::to_string(c.knob));
        PresetRig rig;
        rig.SetPad(0);
        rig.SetKnob(0, c.knob);
        rig.Run(64);
        EXPECT_NEAR(rig.Last(), c.volts, 2e-4f);
        EXPECT_NEAR(rig.Value(P::kLedOut), c.lamp, 1e-5f);
    }
}

TEST(KeyboardPreset, PadSelectsTheKnobAndItsVoltageForTheKeyboard)
{
    struct PadCase {
        uint32_t pad;
        float padModulation; // -1..1
        uint32_t knob;
        float padVolts;
    };
    const PadCase cases[] = {
        {0, 0.0f, 0, -1.2f}, {1, 0.0f, 1, 0.0f}, {2, 0.0f, 2, 1.2f}, {3, 0.0f, 3, 2.4f},
        // The modulation counts three times: pad 0 with 0.5 is 1.5, the third knob.
        {0, 0.5f, 2, 1.2f},  {3, -1.0f, 0, -1.2f}, {1, 0.1f, 1, 0.0f},
    };
    const float knobs[] = {0.2f, 0.4f, 0.6f, 0.8f};
    for (const PadCase& c : cases) {
        SCOPED_TRACE("pad " + std::to_string(c.pad) + " modulation " + std::to_string(c.padModulation));
        PresetRig rig;
        for (uint32_t k = 0; k < 4; ++k) {
            rig.SetKnob(k, knobs[k]);
        }
        rig.SetPad(c.pad);
        rig.preset.SetParameter(P::kPadModulation, (c.padModulation + 1.0f) * 0.5f);
        rig.SetAddToMain(2);
        rig.Run(32);
        EXPECT_NEAR(rig.Last(), 12.932834f * knobs[c.knob] - 1.3543888f, 1e-4f);
        EXPECT_FLOAT_EQ(rig.Value(P::kAddToMainVoltageToKeyboard), c.padVolts);
    }
}

TEST(KeyboardPreset, AddToMainModes)
{
    PresetRig rig;
    rig.SetPad(1);
    rig.SetKnob(1, 0.5f);
    rig.SetAddToMain(0);
    rig.Run(32);
    EXPECT_EQ(rig.Value(P::kAddToMainVoltageToKeyboard), 0.0f);
    rig.SetAddToMain(1);
    rig.Run(32);
    EXPECT_NEAR(rig.Value(P::kAddToMainVoltageToKeyboard), rig.Last() * 0.32673267f, 1e-6f);
    EXPECT_NEAR(rig.Value(P::kAddToMainVoltageToKeyboard), (12.932834f * 0.5f - 1.3543888f) * 0.32673267f, 1e-4f);
    // Mid-slew, the share follows the last sample of the block.
    rig.SetKnob(1, 0.9f);
    rig.Run(16);
    EXPECT_NEAR(rig.Value(P::kAddToMainVoltageToKeyboard), rig.Last() * 0.32673267f, 1e-6f);
}

TEST(KeyboardPreset, PadChangeJumpsAndKnobChangeSlews)
{
    PresetRig rig;
    rig.SetKnob(0, 0.3f);
    rig.SetKnob(1, 0.8f);
    rig.SetPad(0);
    rig.Run(256);
    const float first = 12.932834f * 0.3f - 1.3543888f;
    EXPECT_NEAR(rig.Last(), first, 1e-4f);

    // Pad 0 -> 1: the whole block is knob 2's voltage at once.
    rig.SetPad(1);
    rig.Run(256);
    const float second = 12.932834f * 0.8f - 1.3543888f;
    EXPECT_NEAR(rig.output[0], second, 1e-4f);
    EXPECT_NEAR(rig.Last(), second, 1e-4f);

    // Turning knob 2 down: at most 252.5 V per second.
    rig.SetKnob(1, 0.2f);
    rig.Run(480);
    const float target = 12.932834f * 0.2f - 1.3543888f;
    float previous = second;
    for (int32_t i = 0; i < 480; ++i) {
        const float step = previous - rig.output[static_cast<size_t>(i)];
        EXPECT_LE(step, kSlewPerSample * 1.001f + 1e-6f);
        EXPECT_GE(step, 0.0f);
        previous = rig.output[static_cast<size_t>(i)];
    }
    EXPECT_NEAR(rig.Last(), second - 480 * kSlewPerSample, 1e-3f);
    // 10 ms per 2.525 V: the target is reached and held exactly.
    rig.Run(2048);
    EXPECT_NEAR(rig.Last(), target, 1e-5f);
}

TEST(KeyboardPreset, ResetMakesTheNextBlockJump)
{
    PresetRig rig;
    rig.SetKnob(2, 0.6f);
    rig.SetPad(2);
    rig.Run(64);
    rig.SetKnob(2, 0.1f); // would slew
    rig.preset.Reset();
    rig.Run(64);
    EXPECT_EQ(rig.output[0], 0.0f);
}

TEST(KeyboardPreset, RandomSweepStaysInRange)
{
    std::mt19937 random(99);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> frames(0, 1024);
    PresetRig rig;
    const float nan = std::nanf("");
    for (int block = 0; block < 400; ++block) {
        for (uint32_t p = 0; p < rig.preset.GetParameterCount(); ++p) {
            if (unit(random) < 0.2f) {
                rig.preset.SetParameter(p, unit(random));
            }
        }
        if (block % 37 == 0) {
            rig.preset.SetParameterValue(P::kKnob3, nan);
            rig.preset.SetParameterValue(P::kPadModulation, nan);
        }
        const int32_t n = frames(random);
        rig.Run(n);
        for (int32_t i = 0; i < n; ++i) {
            const float x = rig.output[static_cast<size_t>(i)];
            ASSERT_TRUE(x >= 0.0f && x <= 10.297f) << x;
        }
        const float lamp = rig.Value(P::kLedOut);
        ASSERT_TRUE(lamp >= 0.0f && lamp <= 1.0f);
        ASSERT_TRUE(std::isfinite(rig.Value(P::kAddToMainVoltageToKeyboard)));
    }
}

} // namespace
} // namespace Volmane::HalvernEngine
