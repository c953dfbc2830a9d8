// The clock and the random voltage source rendered on their own: host-synced pulse spacing,
// free-running periods, the counter restart, the shift register's sequence, period and output
// voltages, edge detection, the source switch, the lamp, and random sweeps.

#include "engine/instrument/modules/Clock.h"
#include "engine/instrument/modules/RandomGenerator.h"
#include "engine/parameters/EngineParameters.h"
#include "engine/instrument/tests/ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <vector>

namespace Volmane::HalvernEngine {
namespace {

using testing::ApplyConversions;
using testing::StepPosition;

constexpr float kRate = 48000.0f;

// ---- Clock ------------------------------------------------------------------------------------

class ClockRig {
public:
    explicit ClockRig(float inRate = kRate)
    {
        ApplyConversions(clock, ModuleId::Clock);
        clock.SetSampleRate(inRate);
        output.assign(1 << 16, 0.0f);
        pointer = output.data();
    }

    // Renders inSamples in blocks of inBlock; the sample indices of the pulses.
    std::vector<int64_t> Pulses(int64_t inSamples, int32_t inBlock = 512, float inTempo = 120.0f,
                                bool inPlaying = false, float inSongPosition = 0.0f)
    {
        std::vector<int64_t> pulses;
        for (int64_t done = 0; done < inSamples;) {
            const auto frames = static_cast<int32_t>(std::min<int64_t>(inBlock, inSamples - done));
            Run(frames, inTempo, inPlaying, inSongPosition);
            for (int32_t i = 0; i < frames; ++i) {
                const float v = output[static_cast<size_t>(i)];
                EXPECT_TRUE(v == 0.0f || v == 15.0f) << v;
                if (v == 15.0f) {
                    pulses.push_back(sample + i);
                }
            }
            sample += frames;
            done += frames;
        }
        return pulses;
    }

    void Run(int32_t inFrames, float inTempo = 120.0f, bool inPlaying = false, float inSongPosition = 0.0f)
    {
        dsplibv1::ModuleProcessData data;
        data.mOutputs = &pointer;
        data.mOutputCount = 1;
        data.mSampleCount = inFrames;
        data.mTempo = inTempo;
        data.mPlaying = inPlaying ? 1 : 0;
        data.mSongPosition = inSongPosition;
        ASSERT_TRUE(clock.Process(data));
    }

    Clock clock;
    std::vector<float> output;
    float* pointer = nullptr;
    int64_t sample = 0;
};

std::vector<int64_t> Spacings(const std::vector<int64_t>& inPulses)
{
    std::vector<int64_t> result;
    for (size_t i = 1; i < inPulses.size(); ++i) {
        result.push_back(inPulses[i] - inPulses[i - 1]);
    }
    return result;
}

TEST(Clock, HostSyncedPulseSpacing)
{
    const struct Case {
        uint32_t rate; // "RateSynced" position
        float tempo;
        int64_t spacing;
    } cases[] = {
        {4, 120.0f, 24000},  // one per beat
        {8, 120.0f, 6000},   // four per beat
        {10, 120.0f, 3000},  // eight per beat
        {2, 120.0f, 96000},  // one per four beats
        {4, 60.0f, 48000},
        {5, 120.0f, 16000},  // one and a half per beat
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << " at " << c.tempo);
        ClockRig rig;
        rig.clock.SetParameter(Clock::kMidiSync, 0.0f);
        rig.clock.SetParameter(Clock::kRateSynced, StepPosition(c.rate, 11));
        const std::vector<int64_t> pulses = rig.Pulses(4 * c.spacing + 100, 512, c.tempo);
        ASSERT_EQ(pulses.size(), 4u);
        // The first where the beat position crosses the grid, one sample each.
        EXPECT_NEAR(static_cast<double>(pulses[0]), static_cast<double>(c.spacing - 1), 1.0);
        for (int64_t spacing : Spacings(pulses)) {
            EXPECT_NEAR(static_cast<double>(spacing), static_cast<double>(c.spacing), 1.0);
        }
    }
}

TEST(Clock, HostSyncedFollowsThePlayingSongPosition)
{
    ClockRig rig;
    rig.clock.SetParameter(Clock::kMidiSync, 0.0f);
    rig.clock.SetParameter(Clock::kRateSynced, StepPosition(4, 11));
    // A block that starts just before beat 2: the pulse falls where the position crosses it.
    const double beatsPerSample = 120.0 / 60.0 / kRate;
    const auto before = static_cast<float>(2.0 - 100.5 * beatsPerSample);
    // (The first block jumps from 0 across beat 1: that is a pulse too.)
    rig.Run(64, 120.0f, true, static_cast<float>(before - 64.0 * beatsPerSample));
    EXPECT_EQ(rig.output[0], 15.0f);
    EXPECT_EQ(std::count(rig.output.begin(), rig.output.begin() + 64, 15.0f), 1);
    rig.Run(256, 120.0f, true, before);
    std::vector<int32_t> pulses;
    for (int32_t i = 0; i < 256; ++i) {
        if (rig.output[static_cast<size_t>(i)] == 15.0f) {
            pulses.push_back(i);
        }
    }
    ASSERT_EQ(pulses.size(), 1u);
    EXPECT_NEAR(pulses[0], 101, 1);
}

TEST(Clock, FreePeriods)
{
    const struct Case {
        float rate;
        float seconds;
    } cases[] = {{0.1f, 1.098f}, {0.5f, 0.130f}, {0.9f, 0.0065f}, {0.0f, 1.098f}, {1.0f, 0.0065f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(Clock::FreePeriodSeconds(c.rate), c.seconds, 0.001f) << c.rate;
    }
    // A period of 10.5 samples: a pulse whenever the counter passes it, every 12 samples.
    const float rate = 10.5f / Clock::FreePeriodSeconds(0.9f);
    ClockRig rig(rate);
    rig.clock.SetParameter(Clock::kMidiSync, 1.0f);
    rig.clock.SetParameter(Clock::kRateUnSynced, 0.9f);
    const std::vector<int64_t> pulses = rig.Pulses(12 * 20 + 5, 7);
    EXPECT_NEAR(rig.clock.GetPeriod(), 10.5f, 1e-3f);
    ASSERT_EQ(pulses.size(), 20u);
    EXPECT_EQ(pulses[0], 11);
    for (int64_t spacing : Spacings(pulses)) {
        EXPECT_EQ(spacing, 12);
    }
    // At 48000 Hz: a pulse every floor(period) + 2 samples.
    for (float x : {0.5f, 0.9f}) {
        ClockRig at48(kRate);
        at48.clock.SetParameter(Clock::kMidiSync, 1.0f);
        at48.clock.SetParameter(Clock::kRateUnSynced, x);
        const std::vector<int64_t> p = at48.Pulses(20000, 4096);
        const auto expected = static_cast<int64_t>(std::floor(at48.clock.GetPeriod())) + 2;
        ASSERT_GE(p.size(), 2u);
        for (int64_t spacing : Spacings(p)) {
            EXPECT_EQ(spacing, expected) << x;
        }
    }
}

TEST(Clock, ChangingMidiSyncRestartsTheFreeCounter)
{
    ClockRig rig;
    rig.clock.SetParameter(Clock::kMidiSync, 1.0f);
    rig.clock.SetParameter(Clock::kRateUnSynced, 0.9f); // 312 samples
    const float period = Clock::FreePeriodSeconds(0.9f) * kRate;
    rig.Run(200);
    rig.clock.SetParameter(Clock::kMidiSync, 0.0f);
    rig.Run(64);
    rig.clock.SetParameter(Clock::kMidiSync, 1.0f);
    rig.sample = 0;
    const std::vector<int64_t> pulses = rig.Pulses(400, 400);
    ASSERT_FALSE(pulses.empty());
    EXPECT_EQ(pulses[0], static_cast<int64_t>(std::floor(period)) + 1);
}

TEST(Clock, UnusableTemposAndPositionsStayQuiet)
{
    for (float tempo : {0.0f, -120.0f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
        ClockRig rig;
        rig.clock.SetParameter(Clock::kMidiSync, 0.0f);
        rig.clock.SetParameter(Clock::kRateSynced, StepPosition(10, 11));
        const std::vector<int64_t> pulses = rig.Pulses(4096, 512, tempo);
        EXPECT_TRUE(pulses.empty()) << tempo;
        EXPECT_TRUE(std::isfinite(rig.clock.GetBeatPosition())) << tempo;
        rig.Pulses(512, 512, 120.0f, true, std::nanf(""));
        EXPECT_TRUE(std::isfinite(rig.clock.GetBeatPosition())) << tempo;
    }
}

TEST(Clock, RandomSweepStaysFinite)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    ClockRig rig;
    const float tempos[] = {120.0f, 0.0f, -1.0f, std::nanf(""), 999.0f, 20.0f};
    const float positions[] = {0.0f, -4.0f, 1e9f, std::nanf(""), 3.5f, 1e30f};
    int64_t done = 0;
    while (done < static_cast<int64_t>(kRate) * 4) {
        if (unit(random) < 0.2f) {
            rig.clock.SetParameter(static_cast<uint32_t>(unit(random) * 2.99f), unit(random));
        }
        const int32_t frames = 1 + static_cast<int32_t>(unit(random) * 2047.0f);
        rig.Pulses(frames, frames, tempos[static_cast<size_t>(unit(random) * 5.99f)], unit(random) < 0.5f,
                   positions[static_cast<size_t>(unit(random) * 5.99f)]);
        ASSERT_TRUE(std::isfinite(rig.clock.GetPeriod()));
        done += frames;
    }
}

// ---- Random voltage source ---------------------------------------------------------------------

class RandomRig {
public:
    RandomRig()
    {
        ApplyConversions(generator, ModuleId::RandomVoltage);
        generator.SetSampleRate(kRate);
        for (auto& c : inputs) {
            c.assign(4096, 0.0f);
        }
        for (auto& c : outputs) {
            c.assign(4096, 0.0f);
        }
        for (uint32_t c = 0; c < 3; ++c) {
            inputPointers[c] = inputs[c].data();
        }
        for (uint32_t c = 0; c < 4; ++c) {
            outputPointers[c] = outputs[c].data();
        }
        generator.SetParameter(RandomGenerator::kSource, StepPosition(0, 3)); // input 2
    }

    void Run(int32_t inFrames)
    {
        dsplibv1::ModuleProcessData data;
        data.mInputs = inputPointers;
        data.mInputCount = 3;
        data.mOutputs = outputPointers;
        data.mOutputCount = 4;
        data.mSampleCount = inFrames;
        data.mTempo = 120.0f;
        ASSERT_TRUE(generator.Process(data));
    }

    // One block with a rising edge on input inInput.
    void Edge(uint32_t inInput = 2)
    {
        std::fill_n(inputs[inInput].begin(), 32, 0.0f);
        std::fill_n(inputs[inInput].begin() + 4, 8, 15.0f);
        Run(32);
        std::fill_n(inputs[inInput].begin(), 32, 0.0f);
    }

    RandomGenerator generator;
    std::array<std::vector<float>, 3> inputs;
    std::array<std::vector<float>, 4> outputs;
    float* inputPointers[3];
    float* outputPointers[4];
};

TEST(RandomGenerator, ResetValues)
{
    RandomRig rig;
    rig.Run(16);
    EXPECT_EQ(rig.generator.GetRegister(), 2);
    const float expected[4] = {0.7985152f, 0.22828209f, 0.10249538f, 3.3835716f};
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(rig.outputs[k][15], expected[k], 1e-6f) << k;
        EXPECT_NEAR(RandomGenerator::OutputVoltage(2, k), expected[k], 1e-6f) << k;
    }
    EXPECT_NEAR(rig.generator.GetParameterValue(RandomGenerator::kLedOut), expected[0] / 15.0f, 1e-6f);
}

TEST(RandomGenerator, FirstEdgeAndRegisterSequence)
{
    RandomRig rig;
    rig.Edge();
    EXPECT_EQ(rig.generator.GetRegister(), 129);
    EXPECT_NEAR(rig.outputs[0][31], 0.066895366f + 0.33255446f + 0.073357604f, 1e-6f);
    // The step before the edge still holds the reset value; from the edge on, the new one.
    EXPECT_NEAR(rig.outputs[0][3], 0.7985152f, 1e-6f);
    EXPECT_NEAR(rig.outputs[0][4], rig.outputs[0][31], 0.0f);

    // Register sequence: shift right, feedback of bits 7, 4 and 1 into bit 7.
    const struct Case {
        uint8_t from;
        uint8_t to;
    } cases[] = {{2, 129}, {129, 192}, {0, 0}, {0x12, 0x09}, {0x10, 0x88}, {0xFF, 0xFF}, {0x80, 0xC0}};
    for (const Case& c : cases) {
        EXPECT_EQ(RandomGenerator::NextRegister(c.from), c.to) << int(c.from);
    }
}

TEST(RandomGenerator, RegisterRepeatsAfter62Edges)
{
    RandomRig rig;
    std::set<uint8_t> seen;
    std::vector<std::array<float, 4>> voltages;
    for (int edge = 1; edge <= 62; ++edge) {
        rig.Edge();
        seen.insert(rig.generator.GetRegister());
        voltages.push_back({rig.outputs[0][31], rig.outputs[1][31], rig.outputs[2][31], rig.outputs[3][31]});
        if (edge < 62) {
            EXPECT_NE(rig.generator.GetRegister(), 2) << edge;
        }
    }
    EXPECT_EQ(rig.generator.GetRegister(), 2);
    EXPECT_EQ(seen.size(), 62u);
    // The outputs stay within offset .. offset + all weights, and each output differs.
    float total = RandomGenerator::kOffset;
    for (float w : RandomGenerator::kBitWeights) {
        total += w;
    }
    for (const auto& v : voltages) {
        for (float x : v) {
            EXPECT_GE(x, RandomGenerator::kOffset);
            EXPECT_LE(x, total + 1e-5f);
        }
    }
    // The next 62 edges repeat the first 62.
    for (int edge = 0; edge < 62; ++edge) {
        rig.Edge();
        ASSERT_EQ(rig.outputs[2][31], voltages[static_cast<size_t>(edge)][2]) << edge;
    }
}

TEST(RandomGenerator, HeldTriggerStepsOnceAndSourceSelects)
{
    RandomRig rig;
    rig.inputs[2].assign(4096, 15.0f);
    rig.Run(256);
    rig.Run(256);
    EXPECT_EQ(rig.generator.GetRegister(), 129);
    rig.inputs[2].assign(4096, 8.8375f); // at the threshold: low
    rig.Run(64);
    EXPECT_EQ(rig.generator.GetRegister(), 129);
    rig.inputs[2].assign(4096, 0.0f);

    for (uint32_t position = 0; position < 3; ++position) {
        RandomRig r;
        r.generator.SetParameter(RandomGenerator::kSource, StepPosition(position, 3));
        const uint32_t selected = 2 - position;
        for (uint32_t input = 0; input < 3; ++input) {
            if (input != selected) {
                r.Edge(input);
            }
        }
        EXPECT_EQ(r.generator.GetRegister(), 2) << position;
        r.Edge(selected);
        EXPECT_EQ(r.generator.GetRegister(), 129) << position;
    }
}

TEST(RandomGenerator, RandomSweepStaysFinite)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> volts(-15.0f, 15.0f);
    float total = RandomGenerator::kOffset;
    for (float w : RandomGenerator::kBitWeights) {
        total += w;
    }
    RandomRig rig;
    int64_t done = 0;
    while (done < static_cast<int64_t>(kRate) * 4) {
        if (unit(random) < 0.2f) {
            rig.generator.SetParameter(RandomGenerator::kSource, unit(random));
        }
        const int32_t frames = 1 + static_cast<int32_t>(unit(random) * 4095.0f);
        for (auto& channel : rig.inputs) {
            for (int32_t i = 0; i < frames; ++i) {
                channel[static_cast<size_t>(i)] = volts(random);
            }
        }
        rig.Run(frames);
        for (const auto& channel : rig.outputs) {
            for (int32_t i = 0; i < frames; ++i) {
                const float v = channel[static_cast<size_t>(i)];
                ASSERT_TRUE(std::isfinite(v) && v >= 0.0f && v <= total) << v;
            }
        }
        const float led = rig.generator.GetParameterValue(RandomGenerator::kLedOut);
        ASSERT_TRUE(led >= 0.0f && led <= 1.0f);
        done += frames;
    }
}

} // namespace
} // namespace Volmane::HalvernEngine
