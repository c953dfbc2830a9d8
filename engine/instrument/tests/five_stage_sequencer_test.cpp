// The five-stage sequencer rendered on its own: the ring orders for three, four and five stages,
// shortening the ring, edge detection, the transport restart, the settled stage voltage, the
// pulse output, the lamps and trigger state, and a random sweep.

#include "engine/instrument/modules/Sequencer.h"
#include "engine/parameters/EngineParameters.h"
#include "engine/instrument/tests/ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace Volmane::HalvernEngine {
namespace {

using testing::ApplyConversions;
using testing::StepPosition;

constexpr float kRate = 48000.0f;
constexpr int32_t kMaxFrames = 8192;
using S = Sequencer;

class Rig {
public:
    Rig()
    {
        ApplyConversions(module, ModuleId::Sequencer);
        // Modulation inputs at their centre (0), as the instrument's reset leaves them.
        for (uint32_t k = 0; k < 5; ++k) {
            module.SetParameter(S::kFirstLevel + 2 * k + 1, 0.5f);
            module.SetParameter(S::kFirstPulse + 2 * k + 1, 0.5f);
        }
        module.SetParameter(S::kStagesModulation, 0.5f);
        module.SetSampleRate(kRate);
        for (auto& channel : inputs) {
            channel.assign(kMaxFrames, 0.0f);
        }
        for (auto& channel : outputs) {
            channel.assign(kMaxFrames, 0.0f);
        }
        for (uint32_t c = 0; c < 3; ++c) {
            inputPointers[c] = inputs[c].data();
        }
        for (uint32_t c = 0; c < 2; ++c) {
            outputPointers[c] = outputs[c].data();
        }
        SetStages(5);
        module.SetParameter(S::kTrigger, StepPosition(0, 3)); // input 2
    }

    void SetStages(uint32_t inRing) { module.SetParameter(S::kStages, StepPosition(5 - inRing, 3)); }

    void Run(int32_t inFrames, bool inPlaying = false, float inSongPosition = 0.0f)
    {
        dsplibv1::ModuleProcessData data;
        data.mInputs = inputPointers;
        data.mInputCount = 3;
        data.mOutputs = outputPointers;
        data.mOutputCount = 2;
        data.mSampleCount = inFrames;
        data.mTempo = 120.0f;
        data.mPlaying = inPlaying ? 1 : 0;
        data.mSongPosition = inSongPosition;
        frames = inFrames;
        ASSERT_TRUE(module.Process(data));
    }

    // One block holding a rising edge (high for 16 samples) on input inInput.
    void Edge(uint32_t inInput = 2, bool inPlaying = false, float inSongPosition = 0.0f)
    {
        std::fill_n(inputs[inInput].begin(), 64, 0.0f);
        std::fill_n(inputs[inInput].begin() + 8, 16, 15.0f);
        Run(64, inPlaying, inSongPosition);
        std::fill_n(inputs[inInput].begin(), 64, 0.0f);
    }

    uint32_t Active() const
    {
        uint32_t lit = 0;
        uint32_t stage = 0;
        for (uint32_t k = 0; k < 5; ++k) {
            if (module.GetParameterValue(S::kFirstLedOut + k) == 1.0f) {
                ++lit;
                stage = k + 1;
            }
        }
        return lit == 1 ? stage : 0;
    }

    S module;
    std::array<std::vector<float>, 3> inputs;
    std::array<std::vector<float>, 2> outputs;
    float* inputPointers[3];
    float* outputPointers[2];
    int32_t frames = 0;
};

TEST(FiveStageSequencer, RingOrders)
{
    const struct Case {
        uint32_t ring;
        std::vector<uint32_t> stages;
    } cases[] = {
        {3, {2, 3, 1, 2, 3, 1, 2}},
        {4, {2, 3, 4, 1, 2, 3, 4, 1}},
        {5, {2, 3, 4, 5, 1, 2, 3, 4, 5, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ring);
        Rig rig;
        rig.SetStages(c.ring);
        rig.Run(16);
        EXPECT_EQ(rig.Active(), 1u);
        for (size_t i = 0; i < c.stages.size(); ++i) {
            rig.Edge();
            EXPECT_EQ(rig.Active(), c.stages[i]) << i;
        }
    }
}

TEST(FiveStageSequencer, StagesModulationChangesTheRing)
{
    const struct Case {
        float stages;     // normalised "Stages"
        float modulation; // normalised "StagesModulation" (-1..1)
        uint32_t ring;
    } cases[] = {
        {StepPosition(0, 3), 0.5f, 5}, {StepPosition(1, 3), 0.5f, 4}, {StepPosition(2, 3), 0.5f, 3},
        {StepPosition(0, 3), 0.75f, 4}, // 0 + 2 x 0.5 = 1
        {StepPosition(0, 3), 1.0f, 3},  // 0 + 2 x 1 = 2
        {StepPosition(2, 3), 0.0f, 5},  // 2 - 2 = 0
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.module.SetParameter(S::kStages, c.stages);
        rig.module.SetParameter(S::kStagesModulation, c.modulation);
        rig.Run(16);
        EXPECT_EQ(S::RingLength(rig.module.GetParameterValue(S::kStages),
                                rig.module.GetParameterValue(S::kStagesModulation)),
                  c.ring);
        uint32_t edges = 0;
        do {
            rig.Edge();
            ++edges;
        } while (rig.Active() != 1 && edges < 10);
        EXPECT_EQ(edges, c.ring) << c.stages << " " << c.modulation;
    }
}

TEST(FiveStageSequencer, ShorteningTheRing)
{
    {
        Rig rig; // stage 5 active, ring becomes 4: back to 1
        for (int i = 0; i < 4; ++i) {
            rig.Edge();
        }
        ASSERT_EQ(rig.Active(), 5u);
        rig.SetStages(4);
        rig.Edge();
        EXPECT_EQ(rig.Active(), 1u);
    }
    {
        Rig rig; // stage 4 active, ring becomes 3: 5 once, then 1
        for (int i = 0; i < 3; ++i) {
            rig.Edge();
        }
        ASSERT_EQ(rig.Active(), 4u);
        rig.SetStages(3);
        rig.Edge();
        EXPECT_EQ(rig.Active(), 5u);
        rig.Edge();
        EXPECT_EQ(rig.Active(), 1u);
    }
}

TEST(FiveStageSequencer, AHeldTriggerMovesOnce)
{
    Rig rig;
    auto& trigger = rig.inputs[2];
    std::fill_n(trigger.begin(), 256, 15.0f);
    rig.Run(256);
    EXPECT_EQ(rig.Active(), 2u);
    rig.Run(256); // still high across blocks
    EXPECT_EQ(rig.Active(), 2u);
    // Down to exactly the threshold counts as low; just above it is high.
    std::fill_n(trigger.begin(), 256, 8.8375f);
    rig.Run(256);
    EXPECT_EQ(rig.Active(), 2u);
    std::fill_n(trigger.begin(), 256, 8.84f);
    rig.Run(256);
    EXPECT_EQ(rig.Active(), 3u);
}

TEST(FiveStageSequencer, TheTriggerSwitchSelectsTheInput)
{
    for (uint32_t position = 0; position < 3; ++position) {
        Rig rig;
        rig.module.SetParameter(S::kTrigger, StepPosition(position, 3));
        const uint32_t selected = 2 - position;
        for (uint32_t input = 0; input < 3; ++input) {
            if (input != selected) {
                rig.Edge(input);
            }
        }
        EXPECT_EQ(rig.Active(), 1u) << position;
        rig.Edge(selected);
        EXPECT_EQ(rig.Active(), 2u) << position;
    }
}

TEST(FiveStageSequencer, TransportStartOrJumpBackRestartsTheRing)
{
    Rig rig;
    rig.Edge();
    rig.Edge();
    ASSERT_EQ(rig.Active(), 3u);
    rig.Run(64, true, 0.0f); // the transport starts
    EXPECT_EQ(rig.Active(), 3u); // nothing moves before the edge
    rig.Edge(2, true, 0.1f);
    EXPECT_EQ(rig.Active(), 1u);
    rig.Edge(2, true, 0.2f);
    EXPECT_EQ(rig.Active(), 2u);
    rig.Edge(2, true, 4.0f);
    EXPECT_EQ(rig.Active(), 3u);
    rig.Edge(2, true, 1.0f); // the song position jumped back
    EXPECT_EQ(rig.Active(), 1u);
}

TEST(FiveStageSequencer, SettledVoltageFollowsTheActiveLevel)
{
    const struct Case {
        float level;
        float volts;
    } cases[] = {
        {1.0f, 12.245f}, // 1.18e-5 - 3.47e-6 = 8.33e-6, x 15 x 91000 x 1.0764835
        {0.0f, 0.0f},
        {0.5f, S::LevelGain(0.5f) * 15.0f * 91000.0f * 1.0764835f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Rig rig;
        rig.module.SetParameter(S::kFirstLevel + 2, c.level); // stage 2
        rig.module.SetParameter(S::kFirstLevel, 0.3f);        // stage 1 differs
        rig.Edge();
        ASSERT_EQ(rig.Active(), 2u);
        rig.Run(4800);
        const float last = rig.outputs[0][4799];
        EXPECT_NEAR(last, c.volts, 0.01f);
        // Settled: no ripple left.
        EXPECT_NEAR(rig.outputs[0][2400], last, 1e-4f);
    }
    EXPECT_NEAR(S::LevelGain(1.0f) * 15.0f * 91000.0f * 1.0764835f, 12.25f, 0.01f);
}

TEST(FiveStageSequencer, PulseFollowsTheTriggerAndTheStageSwitch)
{
    Rig rig;
    rig.module.SetParameter(S::kFirstPulse + 2, 1.0f); // stage 2 on
    rig.module.SetParameter(S::kFirstPulse + 4, 0.0f); // stage 3 off
    rig.Edge();
    // High while the trigger is high (samples 8..23), else 0.
    for (int32_t i = 0; i < 64; ++i) {
        const float expected = (i >= 8 && i < 24) ? 15.0f : 0.0f;
        ASSERT_EQ(rig.outputs[1][static_cast<size_t>(i)], expected) << i;
    }
    EXPECT_EQ(rig.module.GetParameterValue(S::kOutTrigger), 2.0f); // moved in this block
    rig.Run(64);
    EXPECT_EQ(rig.module.GetParameterValue(S::kOutTrigger), 1.0f);
    rig.Edge(); // stage 3: switch off
    for (int32_t i = 0; i < 64; ++i) {
        ASSERT_EQ(rig.outputs[1][static_cast<size_t>(i)], 0.0f) << i;
    }
    EXPECT_EQ(rig.module.GetParameterValue(S::kOutTrigger), 0.0f);
    // The modulation input can switch a stage on for the pulse; the trigger state reads the
    // switch alone.
    Rig modulated;
    modulated.module.SetParameter(S::kFirstPulse + 3, 1.0f); // stage 2 modulation +1, switch off
    modulated.Edge();
    ASSERT_EQ(modulated.Active(), 2u);
    EXPECT_EQ(modulated.outputs[1][10], 15.0f);
    EXPECT_EQ(modulated.module.GetParameterValue(S::kOutTrigger), 0.0f);
}

TEST(FiveStageSequencer, ResetReturnsToStageOne)
{
    Rig rig;
    rig.Edge();
    rig.Edge();
    ASSERT_EQ(rig.Active(), 3u);
    rig.module.Reset();
    rig.Run(16);
    EXPECT_EQ(rig.Active(), 1u);
    EXPECT_TRUE(std::isfinite(rig.outputs[0][0]));
}

TEST(FiveStageSequencer, RandomSweepStaysFinite)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> volts(-15.0f, 15.0f);
    for (float rate : {44100.0f, 96000.0f, 192000.0f}) {
        Rig rig;
        rig.module.SetSampleRate(rate);
        int64_t done = 0;
        while (done < 2 * static_cast<int64_t>(rate)) {
            if (unit(random) < 0.3f) {
                rig.module.SetParameter(static_cast<uint32_t>(unit(random) * 22.99f), unit(random));
            }
            const int32_t frames = 1 + static_cast<int32_t>(unit(random) * 2047.0f);
            for (auto& channel : rig.inputs) {
                float level = volts(random);
                for (int32_t i = 0; i < frames; ++i) {
                    if (unit(random) < 0.01f) {
                        level = volts(random);
                    }
                    channel[static_cast<size_t>(i)] = level;
                }
            }
            rig.Run(frames, unit(random) < 0.5f, unit(random) * 100.0f);
            for (int32_t i = 0; i < frames; ++i) {
                const float v = rig.outputs[0][static_cast<size_t>(i)];
                ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 13.0f) << v;
                ASSERT_TRUE(v == 0.0f || std::fabs(v) >= 1e-30f) << "denormal " << v;
                const float p = rig.outputs[1][static_cast<size_t>(i)];
                ASSERT_TRUE(p == 0.0f || p == 15.0f);
            }
            ASSERT_NE(rig.Active(), 0u);
            done += frames;
        }
        // Silence settles to exactly zero.
        for (uint32_t k = 0; k < 5; ++k) {
            rig.module.SetParameter(S::kFirstLevel + 2 * k, 0.0f);
            rig.module.SetParameter(S::kFirstLevel + 2 * k + 1, 0.5f);
        }
        for (auto& channel : rig.inputs) {
            std::fill(channel.begin(), channel.end(), 0.0f);
        }
        rig.Run(kMaxFrames);
        EXPECT_EQ(rig.outputs[0][kMaxFrames - 1], 0.0f) << rate;
    }
}

} // namespace
} // namespace Volmane::HalvernEngine
