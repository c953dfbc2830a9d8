// The envelope rendered as sound: its rest and top levels, the trigger thresholds of each mode,
// the input "Trigger" selects, attack, sustain and decay times (the same in seconds at every
// sample rate), a held trigger holding the sustain, self-cycling, "LedOut", and a sweep of
// random settings and inputs.

#include "engine/instrument/modules/EnvelopeGenerator.h"

#include "engine/parameters/EngineParameters.h"
#include "engine/instrument/tests/ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace Volmane::HalvernEngine {
namespace {

using testing::ApplyConversions;
using testing::StepPosition;

using EG = EnvelopeGenerator;

constexpr float kRate = 48000.0f;
constexpr int32_t kBlock = 64;
constexpr float kRest = -0.3761f; // output at rest
constexpr float kTop = 11.0f;     // output while the node sits at its upper rail
constexpr float kAtTop = 10.9f;
constexpr float kNearRest = 0.77f; // 10 % of the way from rest to the top

struct Settings {
    int mode = 1;
    float attack = 1.0f;
    float sustain = 1.0f;
    float decay = 1.0f;
    int trigger = 0; // reads input 2 - trigger
    float rate = kRate;
};

using InputFn = std::function<float(int, int64_t)>;
float Silence(int, int64_t) { return 0.0f; }

// A level of inVolts on input inInput for frames [inStart, inStart + inLength).
InputFn Gate(int inInput, int64_t inStart, int64_t inLength, float inVolts = 15.0f)
{
    return [=](int k, int64_t i) { return k == inInput && i >= inStart && i < inStart + inLength ? inVolts : 0.0f; };
}

class Rig {
public:
    explicit Rig(const Settings& inSettings)
    {
        ApplyConversions(module, ModuleId::Envelope);
        module.SetSampleRate(inSettings.rate);
        for (uint32_t k : {EG::kAttackModulation, EG::kSustainModulation, EG::kDecayModulation}) {
            module.SetParameter(k, 0.5f); // centre: no modulation
        }
        module.SetParameter(EG::kAttack, inSettings.attack);
        module.SetParameter(EG::kSustain, inSettings.sustain);
        module.SetParameter(EG::kDecay, inSettings.decay);
        module.SetParameter(EG::kMode, StepPosition(static_cast<uint32_t>(inSettings.mode), 3));
        module.SetParameter(EG::kTrigger, StepPosition(static_cast<uint32_t>(inSettings.trigger), 3));
    }

    void Render(int64_t inFrames, const InputFn& inInput = Silence, int32_t inBlock = kBlock)
    {
        std::vector<float> in[3], o(static_cast<size_t>(inBlock));
        for (auto& channel : in) {
            channel.resize(static_cast<size_t>(inBlock));
        }
        for (int64_t done = 0; done < inFrames; done += inBlock) {
            const int32_t n = static_cast<int32_t>(std::min<int64_t>(inBlock, inFrames - done));
            for (int k = 0; k < 3; ++k) {
                for (int32_t i = 0; i < n; ++i) {
                    in[k][static_cast<size_t>(i)] = inInput(k, frame + i);
                }
            }
            float* inputs[3] = {in[0].data(), in[1].data(), in[2].data()};
            float* outputs[1] = {o.data()};
            dsplibv1::ModuleProcessData data;
            data.mInputs = inputs;
            data.mInputCount = 3;
            data.mOutputs = outputs;
            data.mOutputCount = 1;
            data.mSampleCount = n;
            data.mTempo = 120.0f;
            ASSERT_TRUE(module.Process(data));
            out.insert(out.end(), o.begin(), o.begin() + n);
            ledOut.push_back(module.GetParameterValue(EG::kLedOut));
            frame += n;
        }
    }

    // First frame at or after inFrom where the predicate holds; -1 when none.
    int64_t Find(int64_t inFrom, const std::function<bool(float)>& inHolds) const
    {
        for (size_t i = static_cast<size_t>(inFrom); i < out.size(); ++i) {
            if (inHolds(out[i])) {
                return static_cast<int64_t>(i);
            }
        }
        return -1;
    }

    float Max() const { return *std::max_element(out.begin(), out.end()); }

    EG module;
    std::vector<float> out, ledOut;
    int64_t frame = 0;
};

// The three phases of one cycle started at inStart: seconds to the top, at the top, and from
// the top down to 10 % of the way back to rest.
struct Phases {
    double attack = -1.0, hold = -1.0, decay = -1.0;
};

Phases Measure(const Rig& inRig, int64_t inStart, float inRate)
{
    Phases p;
    const int64_t top = inRig.Find(inStart, [](float x) { return x >= kAtTop; });
    if (top < 0) {
        return p;
    }
    const int64_t leave = inRig.Find(top, [](float x) { return x < kAtTop; });
    const int64_t down = leave < 0 ? -1 : inRig.Find(leave, [](float x) { return x < kNearRest; });
    p.attack = static_cast<double>(top - inStart) / inRate;
    p.hold = leave < 0 ? -1.0 : static_cast<double>(leave - top) / inRate;
    p.decay = down < 0 ? -1.0 : static_cast<double>(down - leave) / inRate;
    return p;
}

TEST(Envelope, RestsAtItsFloor)
{
    Rig rig({});
    rig.Render(48000);
    for (size_t i = 0; i < rig.out.size(); ++i) {
        ASSERT_NEAR(rig.out[i], kRest, 0.005f) << i;
    }
    EXPECT_EQ(rig.ledOut.back(), 0.0f);
}

// A trigger counts when it is above 8.8375, or above 3.0801470 with "Mode" at 2.
TEST(Envelope, TriggerThresholdOfTheMode)
{
    const struct {
        int mode;
        float volts;
        bool triggers;
    } cases[] = {{1, 8.8f, false}, {1, 8.9f, true}, {1, 5.0f, false}, {1, 15.0f, true},
                 {2, 3.0f, false}, {2, 3.1f, true}, {2, 5.0f, true},  {2, 8.8f, true}};
    for (const auto& c : cases) {
        Rig rig({c.mode});
        rig.Render(6000, Gate(2, 1000, 2000, c.volts));
        EXPECT_EQ(rig.Max() > 5.0f, c.triggers) << c.mode << " " << c.volts;
    }
}

// "Trigger" t reads input 2 - t; the other inputs are ignored.
TEST(Envelope, TriggerChoosesTheInput)
{
    for (int trigger = 0; trigger < 3; ++trigger) {
        for (int input = 0; input < 3; ++input) {
            Settings settings;
            settings.trigger = trigger;
            Rig rig(settings);
            rig.Render(4000, Gate(input, 1000, 100));
            EXPECT_EQ(rig.Max() > 5.0f, input == 2 - trigger) << trigger << " on input " << input;
        }
    }
}

// Each control shortens its phase as it rises; the times in seconds do not depend on the sample
// rate. A short trigger (a few milliseconds) runs the whole cycle: the attack up to the top, a
// hold there set by the sustain (the node has to come down from its rail), then the decay.
TEST(Envelope, PhaseTimesFollowTheControls)
{
    const struct {
        float attack, sustain, decay;
        double times[3]; // seconds: attack, hold, decay
    } cases[] = {
        {0.25f, 1.0f, 1.0f, {0.9521, 0.2352, 0.00238}}, {0.5f, 1.0f, 1.0f, {0.2221, 0.05773, 0.00238}},
        {0.75f, 1.0f, 1.0f, {0.03544, 0.01235, 0.00238}}, {1.0f, 1.0f, 1.0f, {0.00269, 0.00435, 0.00238}},
        {1.0f, 0.25f, 1.0f, {0.00269, 0.9082, 0.00238}}, {1.0f, 0.5f, 1.0f, {0.00269, 0.2041, 0.00238}},
        {1.0f, 0.75f, 1.0f, {0.00269, 0.03558, 0.00238}}, {1.0f, 1.0f, 0.25f, {0.00269, 0.2101, 0.7447}},
        {1.0f, 1.0f, 0.5f, {0.00269, 0.04725, 0.1576}},   {1.0f, 1.0f, 0.75f, {0.00269, 0.01104, 0.02654}},
    };
    for (float rate : {48000.0f, 96000.0f}) {
        for (const auto& c : cases) {
            Settings settings;
            settings.attack = c.attack;
            settings.sustain = c.sustain;
            settings.decay = c.decay;
            settings.rate = rate;
            Rig rig(settings);
            const double length = c.times[0] + c.times[1] + 1.5 * c.times[2] + 0.1;
            rig.Render(static_cast<int64_t>(length * rate), Gate(2, 1000, static_cast<int64_t>(rate / 480)));
            const Phases p = Measure(rig, 1000, rate);
            const double measured[3] = {p.attack, p.hold, p.decay};
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(measured[k], c.times[k], c.times[k] * 0.04 + 0.0003)
                    << "phase " << k << " at " << rate << " Hz, a " << c.attack << " s " << c.sustain << " d " << c.decay;
            }
            EXPECT_NEAR(rig.Max(), kTop, 0.01f);
            EXPECT_NEAR(rig.out.back(), kRest, 0.005f);
        }
    }
}

// A trigger that stays high keeps the gate comparator on after the edge has passed: the
// envelope holds its top until the trigger falls, then decays.
TEST(Envelope, HeldTriggerHoldsTheSustain)
{
    Rig held({});
    held.Render(72000, Gate(2, 1000, 48000));
    const int64_t top = held.Find(1000, [](float x) { return x >= kAtTop; });
    const int64_t leave = held.Find(top, [](float x) { return x < kAtTop; });
    ASSERT_GT(top, 0);
    EXPECT_NEAR(static_cast<double>(leave), 49000.0, 300.0);
    EXPECT_NEAR(held.out.back(), kRest, 0.005f);

    Rig brief({});
    brief.Render(72000, Gate(2, 1000, 100));
    EXPECT_LT(brief.Find(1000, [](float x) { return x >= kAtTop; }), 1000 + 300);
    EXPECT_LT(brief.Find(1000 + 300, [](float x) { return x < kNearRest; }), 2000);
}

// A retrigger during the decay starts a new attack from where the envelope is.
TEST(Envelope, RetriggerDuringTheDecay)
{
    Settings settings;
    settings.attack = 0.75f;
    settings.decay = 0.5f;
    Rig rig(settings);
    rig.Render(48000, [](int k, int64_t i) { return k == 2 && ((i >= 1000 && i < 1100) || (i >= 8000 && i < 8100)) ? 15.0f : 0.0f; });
    const float before = rig.out[8000];
    EXPECT_GT(before, 2.0f);
    EXPECT_LT(before, 10.0f);
    const int64_t top = rig.Find(8000, [](float x) { return x >= kAtTop; });
    ASSERT_GT(top, 8000);
    EXPECT_LT(top - 8000, 1700); // less than a full attack from rest
}

// "Mode" 0 cycles by itself from its LED; switching to it starts a cycle at once.
TEST(Envelope, SelfCycling)
{
    Settings settings;
    settings.mode = 1;
    settings.attack = 0.75f;
    settings.sustain = 0.75f;
    settings.decay = 0.75f;
    Rig rig(settings);
    rig.Render(4800);
    EXPECT_LT(rig.Max(), 0.0f);
    rig.module.SetParameter(EG::kMode, StepPosition(0, 3));
    rig.Render(48000 * 2);
    std::vector<int64_t> starts;
    for (size_t i = 4801; i < rig.out.size(); ++i) {
        if (rig.out[i - 1] < 5.0f && rig.out[i] >= 5.0f) {
            starts.push_back(static_cast<int64_t>(i));
        }
    }
    ASSERT_GE(starts.size(), 3u);
    EXPECT_LT(starts[0] - 4800, 1500); // the attack of 35 ms starts with the switch
    const int64_t period = starts[1] - starts[0];
    EXPECT_NEAR(static_cast<double>(starts[2] - starts[1]), static_cast<double>(period), 2.0);
    EXPECT_GT(period, 1700 + 1700 + 1200); // attack, hold and decay
}

TEST(Envelope, LedFollowsTheEnvelope)
{
    Settings settings;
    settings.decay = 0.5f;
    Rig rig(settings);
    rig.Render(48000, Gate(2, 640, 100), 640);
    EXPECT_EQ(rig.ledOut[0], 0.0f);
    EXPECT_GT(rig.ledOut[2], 0.5f);
    EXPECT_LT(rig.ledOut.back(), 0.01f);
    for (float led : rig.ledOut) {
        ASSERT_GE(led, 0.0f);
        ASSERT_LE(led, 1.0f);
    }
}

// Random settings and +-15 V inputs for ten seconds: the output stays finite and within its
// range, with no denormal.
TEST(Envelope, RandomSweepStaysFinite)
{
    std::mt19937 random(7110u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> volts(-15.0f, 15.0f);
    auto normal = [](float x) { return std::isfinite(x) && std::fpclassify(x) != FP_SUBNORMAL; };
    for (float rate : {44100.0f, 96000.0f}) {
        Settings settings;
        settings.rate = rate;
        Rig rig(settings);
        const int64_t frames = static_cast<int64_t>(rate) * 5;
        float held[3] = {};
        for (int64_t start = 0; start < frames; start += 2048) {
            for (uint32_t p = EG::kAttack; p <= EG::kMode; ++p) {
                if (unit(random) < 0.3f) {
                    rig.module.SetParameter(p, unit(random));
                }
            }
            for (float& h : held) {
                h = unit(random) < 0.5f ? volts(random) : 0.0f;
            }
            const bool noisy = unit(random) < 0.3f;
            rig.Render(
                2048, [&](int k, int64_t) { return noisy ? volts(random) : held[k]; },
                static_cast<int32_t>(1 + random() % 512));
        }
        for (size_t i = 0; i < rig.out.size(); ++i) {
            ASSERT_TRUE(normal(rig.out[i])) << rate << " frame " << i << " " << rig.out[i];
            ASSERT_GE(rig.out[i], -12.4f) << i;
            ASSERT_LE(rig.out[i], 11.01f) << i;
        }
        for (float led : rig.ledOut) {
            ASSERT_TRUE(normal(led) && led >= 0.0f && led <= 1.0f) << led;
        }
    }
}

} // namespace
} // namespace Volmane::HalvernEngine
