// The oscillator core with its voices side by side: every voice of a group sounds, bit for bit,
// as it does alone; modules beyond the group's count are left alone; wild inputs in some lanes
// neither poison the others nor stop any voice from oscillating afterwards.

#include "engine/instrument/modules/ComplexOscPartOne.h"
#include "engine/instrument/tests/ModuleTestSupport.h"
#include "engine/instrument/tests/VoicesTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace Volmane::HalvernEngine {
namespace {

using testing::MeasureFrequency;
using testing::Signals;

using Osc = ComplexOscPartOne;

constexpr int kVoices = 4;

// Voice v's settings before the first block (block 0) and its changes at later blocks: the
// voices move different pots at different times, so that their glides overlap only in part.
void Schedule(Osc& ioOsc, int inVoice, int inBlock)
{
    if (inBlock == 0) {
        ioOsc.SetParameter(Osc::kPitchAmount, 0.3f + 0.15f * static_cast<float>(inVoice));
        ioOsc.SetParameter(Osc::kPitchAmountModulation, 0.5f);
        ioOsc.SetParameter(Osc::kPitchOffset, 0.2f + 0.1f * static_cast<float>(inVoice));
        ioOsc.SetParameter(Osc::kPitchOffsetModulation, 0.5f);
        ioOsc.SetParameter(Osc::kPolarity, inVoice % 2 != 0 ? 0.75f : 0.25f);
        ioOsc.SetParameter(Osc::kKeyboard, inVoice == 2 ? 0.25f : 0.75f);
        ioOsc.SetParameter(Osc::kFineModulation, 0.5f);
        return;
    }
    const int b = inBlock - 7 * inVoice;
    switch (b) {
    case 10: ioOsc.SetParameter(Osc::kPitchAmount, 0.9f - 0.2f * static_cast<float>(inVoice)); break;
    case 25: ioOsc.SetParameter(Osc::kPolarity, inVoice % 2 != 0 ? 0.25f : 0.75f); break;
    case 40:
        ioOsc.SetParameter(Osc::kPitchOffsetIsQuantized, 0.75f);
        ioOsc.SetParameter(Osc::kPitchOffsetQuantized, 0.3f + 0.1f * static_cast<float>(inVoice));
        break;
    case 55: ioOsc.SetParameter(Osc::kFine, 0.8f); break;
    case 70: ioOsc.SetParameter(Osc::kPitchOffsetIsQuantized, 0.25f); break;
    case 85: ioOsc.SetParameter(Osc::kPitchAmountModulation, 0.1f); break;
    case 100: ioOsc.SetParameter(Osc::kKeyboard, inVoice == 2 ? 0.75f : 0.25f); break;
    case 115:
        if (inVoice == 1) {
            ioOsc.Reset();
        }
        break;
    default: break;
    }
}

// Key steps, audio-rate pitch and linear modulation, a silent stretch, and (when asked) a
// stretch of inputs no circuit would see: NaN, infinities, huge values, a full-scale square at
// half the sample rate.
Signals MakeInputs(int inVoice, float inRate, size_t inFrames, bool inWild)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float wild[] = {nan, inf, -inf, 1e30f, -1e30f, 1e6f, 15.0f, -15.0f};
    const float keys[] = {0.0f, 1.2f, 2.4f, 0.6f, 3.1f, -1.0f, 4.8f, 1.9f};
    Signals in(3, std::vector<float>(inFrames, 0.0f));
    const double v = inVoice;
    for (size_t i = 0; i < inFrames; ++i) {
        const double t = static_cast<double>(i) / inRate;
        const int stretch = static_cast<int>(t / 0.1);
        if (stretch == 2 + inVoice % 2) {
            continue; // silence
        }
        if (inWild && stretch == 4 + inVoice % 3) {
            for (int c = 0; c < 3; ++c) {
                in[c][i] = inVoice == 3 ? ((i & 1) != 0 ? 15.0f : -15.0f) : wild[(i / 5 + c + inVoice) % 8];
            }
            continue;
        }
        in[0][i] = keys[(stretch * 3 + inVoice) % 8] + 0.1f * static_cast<float>(inVoice);
        in[1][i] = static_cast<float>((stretch % 3) * 1.5 * std::sin(2.0 * M_PI * (110.0 * (v + 1.0)) * t));
        in[2][i] = static_cast<float>((stretch % 2) * 3.0 * std::sin(2.0 * M_PI * (330.0 + 50.0 * v) * t));
    }
    return in;
}

// Voice v's knob moves, from block 1 on (block 0 is the set-up before the sample rate).
void ScheduleBlock(Osc& ioOsc, const testing::VoiceBlock& inAt)
{
    Schedule(ioOsc, static_cast<int>(inAt.voice), static_cast<int>(inAt.block));
}

// The voices as the harness runs them: voice 3 has only its key input, voice 2 only its core
// output.
testing::VoiceRig<Osc> Rig(float inRate, size_t inFrames, bool inWild)
{
    testing::VoiceRig<Osc> rig;
    rig.make = [inRate](uint32_t inVoice) {
        auto osc = std::make_unique<Osc>();
        Schedule(*osc, static_cast<int>(inVoice), 0);
        osc->SetSampleRate(inRate);
        return osc;
    };
    for (int v = 0; v < kVoices; ++v) {
        rig.inputs.push_back(MakeInputs(v, inRate, inFrames, inWild));
    }
    rig.hooks.beforeBlock = ScheduleBlock;
    rig.hooks.wire = [](dsplibv1::ModuleProcessData& ioData, const testing::VoiceBlock& inAt) {
        ioData.mInputCount = inAt.voice == 3 ? 1u : 3u;
        ioData.mOutputCount = inAt.voice == 2 ? 1u : 2u;
    };
    return rig;
}

// Blocks of changing length, from block 1 on.
testing::RenderPlan Plan(size_t inFrames, uint32_t inCount)
{
    testing::RenderPlan plan = testing::Plan(inFrames, testing::CycledBlocks({512, 64, 1, 300, 512, 7, 128}), inCount);
    plan.firstBlock = 1;
    return plan;
}

struct GroupCase {
    float rate;
    uint32_t count;
    bool wild;
};

class VoicesSideBySide : public ::testing::TestWithParam<GroupCase> {};

TEST_P(VoicesSideBySide, EachVoiceSoundsAsItDoesAlone)
{
    const GroupCase c = GetParam();
    const size_t frames = static_cast<size_t>(0.8f * c.rate);

    // A module beyond the count neither wrote anything nor moved (the harness sees to the first):
    // from here it sounds exactly as an untouched twin does, both with all their channels.
    const testing::Signals probe = MakeInputs(0, c.rate, frames / 4, false);
    testing::VoiceHooks<Osc> probeHooks;
    probeHooks.beforeBlock = ScheduleBlock;
    const auto beyond = [&](Osc& ioLeft, Osc& ioTwin, uint32_t inVoice) {
        testing::ExpectPlaysAsTwin(ioLeft, ioTwin, inVoice, probe, probeHooks, Plan(frames / 4, c.count), "twin");
    };
    const auto run = testing::ExpectSideBySideAsAlone(Rig(c.rate, frames, c.wild), Plan(frames, c.count), 0,
                                                      "group", std::function<void(Osc&, Osc&, uint32_t)>(beyond));

    for (uint32_t v = 0; v < c.count; ++v) {
        const testing::Signals& out = run.together[v].out;
        for (uint32_t o = 0; o < out.size(); ++o) {
            ASSERT_TRUE(testing::AllFinite(out[o])) << "voice " << v << " output " << o;
        }
        // The voice really oscillates at the end (the last stretch is sane in every case).
        const size_t tail = static_cast<size_t>(0.1f * c.rate);
        const std::vector<float> last(out[0].end() - static_cast<long>(tail), out[0].end());
        EXPECT_GT(MeasureFrequency(last, c.rate), 20.0) << "voice " << v;
    }
}

INSTANTIATE_TEST_SUITE_P(RatesAndCounts, VoicesSideBySide,
                         ::testing::Values(GroupCase{48000.0f, 4, false}, GroupCase{48000.0f, 4, true},
                                           GroupCase{44100.0f, 4, true}, GroupCase{96000.0f, 4, false},
                                           GroupCase{192000.0f, 4, true}, GroupCase{48000.0f, 3, true},
                                           GroupCase{96000.0f, 2, false}, GroupCase{48000.0f, 1, true}));

} // namespace
} // namespace Volmane::HalvernEngine
