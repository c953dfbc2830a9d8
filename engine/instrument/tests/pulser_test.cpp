// The pulser rendered as sound: what starts a cycle in each mode, the free and the tempo-synced
// period and pulse width, the levels of both outputs, the trigger thresholds, "OutTrigger" and
// "LedOut", unusable host tempos, and a sweep of random settings and inputs.

#include "engine/instrument/modules/Pulser.h"

#include "engine/parameters/EngineParameters.h"
#include "engine/instrument/tests/ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace Volmane::HalvernEngine {
namespace {

using testing::ApplyConversions;
using testing::StepPosition;

constexpr float kRate = 48000.0f;
constexpr int32_t kBlock = 64;

struct Settings {
    int mode = 1;
    int trigger = 2;
    float amount = 0.0f;
    float offset = 0.5f;
    bool sustain = false;
    float rate = kRate;
};

// Input k at frame i.
using InputFn = std::function<float(int, int64_t)>;
float Silence(int, int64_t) { return 0.0f; }

// A pulser as a voice holds it, rendering into whole-run output vectors.
class Rig {
public:
    explicit Rig(const Settings& inSettings)
    {
        ApplyConversions(module, ModuleId::Pulser);
        module.SetSampleRate(inSettings.rate);
        module.SetParameter(Pulser::kPeriodAmountModulation, 0.5f); // centre: no modulation
        module.SetParameter(Pulser::kPeriodOffsetModulation, 0.5f);
        module.SetParameter(Pulser::kPeriodAmount, inSettings.amount);
        module.SetParameter(Pulser::kPeriodOffset, inSettings.offset);
        module.SetParameter(Pulser::kMode, StepPosition(static_cast<uint32_t>(inSettings.mode), 3));
        module.SetParameter(Pulser::kTrigger, StepPosition(static_cast<uint32_t>(inSettings.trigger), 3));
        module.SetParameter(Pulser::kSustainMode, StepPosition(inSettings.sustain ? 1 : 0, 2));
    }

    // Renders inFrames in blocks of inBlock; the host position, when playing, is the beat of
    // each block's first frame.
    void Render(int64_t inFrames, const InputFn& inInput = Silence, float inTempo = 120.0f, int32_t inBlock = kBlock,
                bool inPlaying = false, double inStartBeat = 0.0)
    {
        std::vector<float> in[4], o0(static_cast<size_t>(inBlock)), o1(static_cast<size_t>(inBlock));
        for (auto& channel : in) {
            channel.resize(static_cast<size_t>(inBlock));
        }
        for (int64_t done = 0; done < inFrames; done += inBlock) {
            const int32_t n = static_cast<int32_t>(std::min<int64_t>(inBlock, inFrames - done));
            for (int k = 0; k < 4; ++k) {
                for (int32_t i = 0; i < n; ++i) {
                    in[k][static_cast<size_t>(i)] = inInput(k, frame + i);
                }
            }
            float* inputs[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
            float* outputs[2] = {o0.data(), o1.data()};
            dsplibv1::ModuleProcessData data;
            data.mInputs = inputs;
            data.mInputCount = 4;
            data.mOutputs = outputs;
            data.mOutputCount = 2;
            data.mSampleCount = n;
            data.mTempo = inTempo;
            data.mPlaying = inPlaying ? 1 : 0;
            data.mSongPosition = static_cast<float>(inStartBeat + static_cast<double>(done) * inTempo / 60.0 / kRate);
            ASSERT_TRUE(module.Process(data));
            out0.insert(out0.end(), o0.begin(), o0.begin() + n);
            out1.insert(out1.end(), o1.begin(), o1.begin() + n);
            outTrigger.push_back(module.GetParameterValue(Pulser::kOutTrigger));
            ledOut.push_back(module.GetParameterValue(Pulser::kLedOut));
            frame += n;
        }
    }

    // Frames (from inFrom on, past the settling of the output stage at reset) where output 0
    // crosses 0.5 upwards / downwards.
    std::vector<int64_t> Rises(int64_t inFrom = 64) const { return Crossings(inFrom, true); }
    std::vector<int64_t> Falls(int64_t inFrom = 64) const { return Crossings(inFrom, false); }
    // Frames where output 1 is high.
    std::vector<int64_t> Events() const
    {
        std::vector<int64_t> events;
        for (size_t i = 0; i < out1.size(); ++i) {
            if (out1[i] > 0.0f) {
                events.push_back(static_cast<int64_t>(i));
            }
        }
        return events;
    }

    Pulser module;
    std::vector<float> out0, out1, outTrigger, ledOut;
    int64_t frame = 0;

private:
    std::vector<int64_t> Crossings(int64_t inFrom, bool inRising) const
    {
        std::vector<int64_t> at;
        for (size_t i = static_cast<size_t>(std::max<int64_t>(inFrom, 1)); i < out0.size(); ++i) {
            const bool was = out0[i - 1] >= 0.5f;
            const bool is = out0[i] >= 0.5f;
            if (is != was && is == inRising) {
                at.push_back(static_cast<int64_t>(i));
            }
        }
        return at;
    }
};

// A 15 V gate on input inInput for frames [inStart, inStart + inLength).
InputFn Gate(int inInput, int64_t inStart, int64_t inLength, float inLevel = 15.0f)
{
    return [=](int k, int64_t i) { return k == inInput && i >= inStart && i < inStart + inLength ? inLevel : 0.0f; };
}

std::vector<int64_t> Differences(const std::vector<int64_t>& inAt)
{
    std::vector<int64_t> d;
    for (size_t i = 1; i < inAt.size(); ++i) {
        d.push_back(inAt[i] - inAt[i - 1]);
    }
    return d;
}

// After the brief settling of the output stage at reset, output 0 rests low.
TEST(Pulser, RestsLowWithoutATrigger)
{
    for (int mode : {0, 1, 2}) {
        Rig rig({mode, mode == 1 ? 2 : 0});
        rig.Render(24000);
        EXPECT_TRUE(rig.Rises().empty()) << mode;
        for (size_t i = 64; i < rig.out0.size(); ++i) {
            ASSERT_LT(std::fabs(rig.out0[i]), 0.5f) << mode << " frame " << i;
            ASSERT_EQ(rig.out1[i], 0.0f) << mode << " frame " << i;
        }
        EXPECT_EQ(rig.outTrigger.back(), 0.0f);
        EXPECT_LT(rig.ledOut.back(), 1e-6f);
    }
}

TEST(Pulser, ModeAndTriggerChooseWhatStartsACycle)
{
    // Stimuli: a 15 V gate on input 0 or 1, or a single event sample on input 2.
    const struct {
        int mode, trigger, stimulus;
        bool starts;
    } cases[] = {
        {0, 0, 2, true},  {0, 0, 0, false}, {0, 2, 1, false},                   // mode 0: events only
        {1, 2, 0, true},  {1, 2, 1, false}, {1, 2, 2, false},                   // input 0
        {1, 0, 1, true},  {1, 0, 0, false},                                     // input 1
        {2, 2, 0, true},  {2, 0, 1, true},  {2, 0, 0, false}, {2, 2, 2, false}, // mode 2 by voltage
    };
    for (const auto& c : cases) {
        Rig rig({c.mode, c.trigger, 0.0f, 1.0f});
        const InputFn stimulus = c.stimulus == 2 ? InputFn([](int k, int64_t i) { return k == 2 && i == 2000 ? 1.0f : 0.0f; })
                                                 : Gate(c.stimulus, 2000, 200);
        rig.Render(6000, stimulus);
        const auto rises = rig.Rises();
        EXPECT_EQ(rises.size(), c.starts ? 1u : 0u) << c.mode << "/" << c.trigger << "/" << c.stimulus;
        if (c.starts && !rises.empty()) {
            // Within two samples after the stimulus, never before it.
            EXPECT_GE(rises[0], 2000) << c.mode << "/" << c.trigger << "/" << c.stimulus;
            EXPECT_LE(rises[0], 2002) << c.mode << "/" << c.trigger << "/" << c.stimulus;
        }
    }
}

// With "Trigger" at 1 the pulser retriggers itself from its LED: a steady pulse train whose
// period falls as the offset rises. The pulse is high for most of the period.
TEST(Pulser, SelfTriggeredPeriodFollowsTheOffset)
{
    const struct {
        float offset;
        double period; // samples at 48 kHz
    } cases[] = {{0.25f, 72476.0}, {0.5f, 24105.0}, {0.75f, 5026.0}, {1.0f, 447.0}};
    double previous = 1e12;
    for (const auto& c : cases) {
        Rig rig({1, 1, 0.0f, c.offset});
        rig.Render(static_cast<int64_t>(c.period * 4.5));
        const auto rises = rig.Rises();
        const auto falls = rig.Falls();
        ASSERT_GE(rises.size(), 4u) << c.offset;
        const auto periods = Differences(rises);
        for (int64_t p : periods) {
            EXPECT_NEAR(static_cast<double>(p), c.period, c.period * 0.01 + 1.0) << c.offset;
        }
        // Low only between the end of the ramp and the LED's retrigger.
        const auto fall = std::upper_bound(falls.begin(), falls.end(), rises[1]);
        ASSERT_NE(fall, falls.end());
        const double width = static_cast<double>(*fall - rises[1]);
        EXPECT_GT(width, 0.95 * c.period) << c.offset;
        EXPECT_LT(width, c.period) << c.offset;
        EXPECT_LT(c.period, previous);
        previous = c.period;
    }
}

// A period voltage on input 3 scaled by the amount shortens the period.
TEST(Pulser, PeriodVoltageShortensThePeriod)
{
    auto period = [](float inAmount, float inVolts) {
        Rig rig({1, 1, inAmount, 0.5f});
        rig.Render(150000, [=](int k, int64_t) { return k == 3 ? inVolts : 0.0f; });
        const auto periods = Differences(rig.Rises());
        return periods.size() >= 2 ? static_cast<double>(periods[1]) : 1e12;
    };
    const double rest = period(0.0f, 0.0f);
    EXPECT_NEAR(rest, 24105.0, 250.0);
    EXPECT_EQ(period(0.0f, 5.0f), rest); // without amount the voltage does nothing
    const double faster = period(1.0f, 2.0f);
    EXPECT_LT(faster, 0.5 * rest);
    EXPECT_LT(period(1.0f, 4.0f), faster);
    EXPECT_GT(period(1.0f, -2.0f), rest);
}

// A single event starts one pulse whose width is the free period of the offset.
TEST(Pulser, EventPulseWidth)
{
    const struct {
        float offset;
        double width;
    } cases[] = {{0.5f, 23920.0}, {1.0f, 437.0}};
    for (const auto& c : cases) {
        Rig rig({0, 0, 0.0f, c.offset});
        rig.Render(static_cast<int64_t>(c.width * 1.5) + 2000,
                   [](int k, int64_t i) { return k == 2 && i == 1000 ? 1.0f : 0.0f; });
        const auto rises = rig.Rises();
        const auto falls = rig.Falls();
        ASSERT_EQ(rises.size(), 1u);
        ASSERT_EQ(falls.size(), 1u);
        EXPECT_EQ(rises[0], 1000);
        EXPECT_NEAR(static_cast<double>(falls[0] - rises[0]), c.width, c.width * 0.01 + 1.0);
        EXPECT_EQ(rig.Events(), std::vector<int64_t>{1000});
    }
}

// Mode 2 with "Trigger" at 1: one cycle per note value of the tempo. At 120 BPM the rate index is
// round(offset x 13.65 x 12 / 13.65); 1/16 per beat (0.125 Hz) is below the slowest rate, so
// index 0 plays 1/12 per beat. Host stopped: the beat advances by tempo / 60 / fs per sample.
TEST(Pulser, SyncedPeriodAt120Bpm)
{
    const struct {
        int index;
        float rate;
        int64_t period; // samples
    } cases[] = {{0, 48000.0f, 288000}, {3, 48000.0f, 96000}, {6, 48000.0f, 24000}, {9, 48000.0f, 8000},
                 {12, 48000.0f, 3000},  {6, 44100.0f, 22050}, {12, 96000.0f, 6000}};
    for (const auto& c : cases) {
        Rig rig({2, 1, 0.0f, static_cast<float>(c.index) / 12.0f, false, c.rate});
        rig.Render(c.period * 4 + 100);
        const auto events = rig.Events();
        ASSERT_EQ(events.size(), 4u) << c.index << " at " << c.rate;
        EXPECT_NEAR(static_cast<double>(events[0]), static_cast<double>(c.period), 1.0);
        for (int64_t d : Differences(events)) {
            EXPECT_NEAR(static_cast<double>(d), static_cast<double>(c.period), 1.0) << c.index << " at " << c.rate;
        }
        for (int64_t e : events) {
            EXPECT_EQ(rig.out1[static_cast<size_t>(e)], 15.0f);
        }
        // Every event starts a pulse that ends before the next one.
        const auto rises = rig.Rises();
        const auto falls = rig.Falls();
        ASSERT_EQ(rises.size(), 4u) << c.index;
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(static_cast<double>(rises[k]), static_cast<double>(events[k]), 1.0);
            const double width = static_cast<double>(falls[k] - rises[k]);
            EXPECT_GT(width, 0.8 * static_cast<double>(c.period)) << c.index;
            EXPECT_LT(width, 0.97 * static_cast<double>(c.period)) << c.index;
        }
    }
}

// However fast or slow the host, the synced pulser runs between 0.13657902 and 40 cycles a second:
// the rate steps down (or up) the table until it fits, and stops at its ends.
TEST(Pulser, SyncedPeriodStaysWithinItsLimitsAtAnyTempo)
{
    const struct {
        float tempo;
        int index;
        double perBeat; // the entry used
    } cases[] = {
        {1000.0f, 12, 2.0},      // 8 per beat would be 133 a second: 2 per beat, 33.3 a second
        {100000.0f, 12, 0.0625}, // even the slowest entry is too fast: it stays there, 104 a second
        {20.0f, 0, 0.5},         // 1/16 per beat would be 0.021 a second: 1/2 per beat
        {1.0f, 0, 8.0},          // even the fastest entry is too slow: it stays there
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("tempo " + std::to_string(c.tempo));
        const double period = kRate * 60.0 / (c.tempo * c.perBeat);
        Rig rig({2, 1, 0.0f, static_cast<float>(c.index) / 12.0f});
        rig.Render(static_cast<int64_t>(period * 3.5), Silence, c.tempo);
        const auto events = rig.Events();
        ASSERT_EQ(events.size(), 3u);
        for (int64_t d : Differences(events)) {
            EXPECT_NEAR(static_cast<double>(d), period, 1.0);
        }
    }
}

// While the host plays, the grid is the host's beat: from beat 0.5 the first quarter-note
// event falls half a beat later.
TEST(Pulser, SyncedEventsFollowTheHostPosition)
{
    Rig rig({2, 1, 0.0f, 0.5f});
    rig.Render(60000, Silence, 120.0f, 480, true, 0.5);
    const auto events = rig.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NEAR(static_cast<double>(events[0]), 12000.0, 1.0);
    EXPECT_NEAR(static_cast<double>(events[1]), 36000.0, 1.0);
}

// A host tempo of zero, below zero or not a number never reaches the period: the pulser keeps
// the last usable tempo (120 BPM before the host gave one).
TEST(Pulser, UnusableTempoKeepsTheLastOne)
{
    const float bad[] = {0.0f, -120.0f, std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (float tempo : bad) {
        for (int trigger : {1, 2}) {
            Rig rig({2, trigger, 0.0f, 0.5f});
            rig.Render(24000 * 2, Gate(0, 100, 50), 60.0f); // a usable tempo first: 1 beat = 48000
            rig.Render(24000 * 5, Gate(0, 48100, 50), tempo);
            for (size_t i = 0; i < rig.out0.size(); ++i) {
                ASSERT_TRUE(std::isfinite(rig.out0[i]) && std::isfinite(rig.out1[i])) << tempo << " frame " << i;
            }
            if (trigger == 1) {
                // Events every beat at 60 BPM before and after the unusable tempo arrived.
                const auto events = rig.Events();
                ASSERT_EQ(events.size(), 3u) << tempo;
                for (int64_t d : Differences(events)) {
                    EXPECT_NEAR(static_cast<double>(d), 48000.0, 1.0) << tempo;
                }
            } else {
                // The gate at 48100 starts a pulse as wide as the one at 60 BPM.
                const auto rises = rig.Rises();
                const auto falls = rig.Falls();
                ASSERT_EQ(rises.size(), 2u) << tempo;
                ASSERT_EQ(falls.size(), 2u) << tempo;
                EXPECT_NEAR(static_cast<double>(falls[1] - rises[1]), static_cast<double>(falls[0] - rises[0]), 2.0);
            }
        }
    }
    // From the start: 120 BPM.
    Rig fresh({2, 1, 0.0f, 0.5f});
    fresh.Render(24000 * 3 + 10, Silence, std::numeric_limits<float>::quiet_NaN());
    const auto events = fresh.Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_NEAR(static_cast<double>(events[0]), 24000.0, 1.0);
}

TEST(Pulser, OutputLevels)
{
    Rig rig({1, 1, 0.0f, 0.75f});
    rig.Render(48000);
    float high = 0.0f;
    for (size_t i = 0; i < rig.out0.size(); ++i) {
        ASSERT_GE(rig.out0[i], -13.0f);
        ASSERT_LE(rig.out0[i], 13.0f);
        ASSERT_TRUE(rig.out1[i] == 0.0f || rig.out1[i] == 15.0f) << i;
        high = std::max(high, rig.out0[i]);
    }
    EXPECT_GT(high, 12.5f);
    // The end-of-cycle comparator: one 15 V sample per cycle, at the end of each pulse.
    const auto events = rig.Events();
    const auto falls = rig.Falls();
    ASSERT_GE(events.size(), 8u);
    for (size_t k = 0; k + 1 < events.size() && k < falls.size(); ++k) {
        EXPECT_GT(events[k], falls[k]);
        EXPECT_LT(events[k] - falls[k], 40);
    }
}

// A trigger voltage starts a cycle only when it reaches the upper threshold of its set: 3.1266859
// with "SustainMode" off, 9.7721882 with it on; below the lower threshold nothing moves.
TEST(Pulser, TriggerThresholdsOfTheSustainMode)
{
    const struct {
        bool sustain;
        float volts;
        bool starts;
    } cases[] = {{false, 2.5f, false}, {false, 3.0f, false}, {false, 3.2f, true}, {false, 15.0f, true},
                 {true, 5.0f, false},  {true, 9.5f, false},  {true, 9.9f, true},  {true, 15.0f, true}};
    for (const auto& c : cases) {
        Rig rig({1, 2, 0.0f, 1.0f, c.sustain});
        rig.Render(4000, Gate(0, 1000, 500, c.volts));
        EXPECT_EQ(rig.Rises().size(), c.starts ? 1u : 0u) << c.sustain << " " << c.volts;
    }
}

// A held trigger voltage holds the pulse high; the ramp starts when it falls.
TEST(Pulser, HeldTriggerHoldsThePulse)
{
    Rig rig({1, 2, 0.0f, 1.0f});
    rig.Render(20000, Gate(0, 1000, 10000));
    const auto rises = rig.Rises();
    const auto falls = rig.Falls();
    ASSERT_EQ(rises.size(), 1u);
    ASSERT_EQ(falls.size(), 1u);
    EXPECT_GT(falls[0], 11000);
    EXPECT_LT(falls[0], 11000 + 600);
}

// "OutTrigger": 2 in the block a cycle started and the output ends high, 1 while it stays high,
// 0 once low; a cycle that starts and ends within one block reports 0.
TEST(Pulser, OutTriggerMarksTheBlockOfAStart)
{
    Rig rig({0, 0, 0.0f, 0.5f});
    rig.Render(48000, [](int k, int64_t i) { return k == 2 && i == 6400 + 10 ? 1.0f : 0.0f; }, 120.0f, 640);
    // Block 10 holds the event; the pulse lasts about 23920 samples (37 blocks).
    for (size_t b = 0; b < rig.outTrigger.size(); ++b) {
        const float expected = b < 10 ? 0.0f : b == 10 ? 2.0f : b < 10 + 37 ? 1.0f : 0.0f;
        if (b == 47) {
            continue; // the block in which the pulse ends
        }
        EXPECT_EQ(rig.outTrigger[b], expected) << "block " << b;
    }
    EXPECT_EQ(rig.outTrigger.back(), 0.0f);

    // Self-triggered, a cycle starts where the end-of-cycle comparator fires (output 1 at 15).
    Rig cycling({1, 1, 0.0f, 0.75f});
    cycling.Render(512 * 94, Silence, 120.0f, 512);
    int starts = 0;
    for (size_t b = 1; b < cycling.outTrigger.size(); ++b) {
        const auto first = cycling.out1.begin() + static_cast<std::ptrdiff_t>(b * 512);
        const bool fired = std::find(first, first + 512, 15.0f) != first + 512;
        const bool high = cycling.out0[b * 512 + 511] >= 0.5f;
        EXPECT_EQ(cycling.outTrigger[b], !high ? 0.0f : fired ? 2.0f : 1.0f) << "block " << b;
        starts += fired && high ? 1 : 0;
    }
    EXPECT_GE(starts, 8);

    Rig shortPulse({0, 0, 0.0f, 1.0f}); // 437 samples
    shortPulse.Render(4096, [](int k, int64_t i) { return k == 2 && i == 2048 + 5 ? 1.0f : 0.0f; }, 120.0f, 1024);
    EXPECT_EQ(shortPulse.outTrigger, (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(shortPulse.Rises().size(), 1u);
}

// "LedOut" lights with the pulse and fades after it.
TEST(Pulser, LedFollowsThePulse)
{
    Rig rig({0, 0, 0.0f, 0.5f});
    rig.Render(96000, [](int k, int64_t i) { return k == 2 && i == 640 ? 1.0f : 0.0f; }, 120.0f, 640);
    EXPECT_GT(rig.ledOut[5], 0.5f); // during the pulse
    const size_t after = 24000 / 640 + 4;
    EXPECT_LT(rig.ledOut[after], rig.ledOut[5]);
    EXPECT_LT(rig.ledOut.back(), 0.05f);
    for (float led : rig.ledOut) {
        ASSERT_GE(led, 0.0f);
        ASSERT_LE(led, 1.0f);
    }
}

// Random settings and +-15 V inputs (with random host tempos, some unusable) for ten seconds:
// outputs finite, within their ranges, no denormal anywhere.
TEST(Pulser, RandomSweepStaysFinite)
{
    std::mt19937 random(20240611u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> volts(-15.0f, 15.0f);
    const float tempos[] = {120.0f, 30.0f, 300.0f, 0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), 999.0f};
    auto normal = [](float x) { return std::isfinite(x) && std::fpclassify(x) != FP_SUBNORMAL; };
    for (float rate : {44100.0f, 96000.0f}) {
        Rig rig({1, 2, 0.5f, 0.5f, false, rate});
        const int64_t frames = static_cast<int64_t>(rate) * 5;
        std::vector<float> held(4, 0.0f);
        for (int64_t start = 0; start < frames; start += 2048) {
            for (uint32_t p : {Pulser::kPeriodAmount, Pulser::kPeriodAmountModulation, Pulser::kPeriodOffset,
                               Pulser::kPeriodOffsetModulation, Pulser::kTrigger, Pulser::kMode, Pulser::kSustainMode}) {
                if (unit(random) < 0.3f) {
                    rig.module.SetParameter(p, unit(random));
                }
            }
            for (float& h : held) {
                h = unit(random) < 0.5f ? volts(random) : 0.0f;
            }
            const bool noisy = unit(random) < 0.3f;
            auto input = [&](int k, int64_t) {
                if (k == 2) {
                    return unit(random) < 0.001f ? 1.0f : 0.0f;
                }
                return noisy ? volts(random) : held[static_cast<size_t>(k)];
            };
            const float tempo = tempos[random() % std::size(tempos)];
            rig.Render(2048, input, tempo, static_cast<int32_t>(1 + random() % 512), unit(random) < 0.5f,
                       static_cast<double>(unit(random)) * 100.0);
        }
        for (size_t i = 0; i < rig.out0.size(); ++i) {
            ASSERT_TRUE(normal(rig.out0[i])) << rate << " frame " << i << " " << rig.out0[i];
            ASSERT_TRUE(rig.out0[i] >= -13.0f && rig.out0[i] <= 13.0f) << i;
            ASSERT_TRUE(rig.out1[i] == 0.0f || rig.out1[i] == 15.0f) << i;
        }
        for (size_t b = 0; b < rig.ledOut.size(); ++b) {
            ASSERT_TRUE(normal(rig.ledOut[b]) && rig.ledOut[b] >= 0.0f && rig.ledOut[b] <= 1.0f);
            ASSERT_TRUE(rig.outTrigger[b] == 0.0f || rig.outTrigger[b] == 1.0f || rig.outTrigger[b] == 2.0f);
        }
    }
}

} // namespace
} // namespace Volmane::HalvernEngine
