// The oscillator core with its voices side by side: every voice of a group sounds, bit for bit,
// as it does alone; modules beyond the group's count are left alone; wild inputs in some lanes
// neither poison the others nor stop any voice from oscillating afterwards.

#include "engine/instrument/modules/ComplexOscPartOne.h"
#include "engine/instrument/tests/ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace Volmane::HalvernEngine {
namespace {

using testing::MeasureFrequency;
using testing::Signals;

using Osc = ComplexOscPartOne;

constexpr int kVoices = 4;
constexpr float kUnwritten = 12345.0f;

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

struct Voice {
    std::unique_ptr<Osc> osc = std::make_unique<Osc>();
    int schedule = 0; // whose parameter changes it follows
    Signals in;
    uint32_t inputCount = 3;  // voice 3 has only its key input
    uint32_t outputCount = 2; // voice 2 only its core output
    Signals out;
};

std::vector<Voice> MakeVoices(float inRate, size_t inFrames, bool inWild)
{
    std::vector<Voice> voices(kVoices);
    for (int v = 0; v < kVoices; ++v) {
        Voice& voice = voices[static_cast<size_t>(v)];
        voice.schedule = v;
        Schedule(*voice.osc, v, 0);
        voice.osc->SetSampleRate(inRate);
        voice.in = MakeInputs(v, inRate, inFrames, inWild);
        voice.inputCount = v == 3 ? 1u : 3u;
        voice.outputCount = v == 2 ? 1u : 2u;
        voice.out.assign(voice.outputCount, std::vector<float>(inFrames, kUnwritten));
    }
    return voices;
}

// Runs the first inCount voices over their inputs in blocks of changing length, either all
// together through ProcessVoices or each alone through Process.
void Render(std::vector<Voice>& ioVoices, uint32_t inCount, size_t inFrames, bool inTogether)
{
    const int lengths[] = {512, 64, 1, 300, 512, 7, 128};
    size_t pos = 0;
    for (int block = 1; pos < inFrames; ++block) {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(lengths[block % 7]), inFrames - pos));
        dsplibv1::UnitModule* modules[kVoices];
        dsplibv1::ModuleProcessData data[kVoices];
        float* ins[kVoices][3];
        float* outs[kVoices][2];
        for (uint32_t v = 0; v < inCount; ++v) {
            Voice& voice = ioVoices[v];
            Schedule(*voice.osc, voice.schedule, block);
            for (int c = 0; c < 3; ++c) {
                ins[v][c] = voice.in[static_cast<size_t>(c)].data() + pos;
            }
            for (uint32_t c = 0; c < voice.outputCount; ++c) {
                outs[v][c] = voice.out[c].data() + pos;
            }
            data[v].mInputs = ins[v];
            data[v].mInputCount = voice.inputCount;
            data[v].mOutputs = outs[v];
            data[v].mOutputCount = voice.outputCount;
            data[v].mSampleCount = n;
            modules[v] = voice.osc.get();
        }
        if (inTogether) {
            ASSERT_TRUE(dsplibv1::UnitModule::ProcessVoices(modules, data, inCount));
        } else {
            for (uint32_t v = 0; v < inCount; ++v) {
                ASSERT_TRUE(modules[v]->Process(data[v]));
            }
        }
        pos += static_cast<size_t>(n);
    }
}

// Index of the first sample whose bits differ, or -1.
long FirstDifference(const std::vector<float>& inA, const std::vector<float>& inB)
{
    for (size_t i = 0; i < inA.size(); ++i) {
        if (std::memcmp(&inA[i], &inB[i], sizeof(float)) != 0) {
            return static_cast<long>(i);
        }
    }
    return -1;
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
    std::vector<Voice> group = MakeVoices(c.rate, frames, c.wild);
    std::vector<Voice> solo = MakeVoices(c.rate, frames, c.wild);
    std::vector<Voice> fresh = MakeVoices(c.rate, frames, c.wild);
    Render(group, c.count, frames, true);
    Render(solo, c.count, frames, false);

    for (uint32_t v = 0; v < c.count; ++v) {
        for (uint32_t out = 0; out < group[v].outputCount; ++out) {
            const std::vector<float>& signal = group[v].out[out];
            EXPECT_EQ(FirstDifference(signal, solo[v].out[out]), -1) << "voice " << v << " output " << out;
            ASSERT_TRUE(testing::AllFinite(signal)) << "voice " << v << " output " << out;
        }
        // The voice really oscillates at the end (the last stretch is sane in every case).
        const size_t tail = static_cast<size_t>(0.1f * c.rate);
        const std::vector<float> last(group[v].out[0].end() - static_cast<long>(tail), group[v].out[0].end());
        EXPECT_GT(MeasureFrequency(last, c.rate), 20.0) << "voice " << v;
    }

    // A module beyond the count neither wrote anything nor moved: from here it sounds exactly as
    // an untouched twin does.
    for (uint32_t v = c.count; v < kVoices; ++v) {
        for (const std::vector<float>& signal : group[v].out) {
            EXPECT_EQ(std::count(signal.begin(), signal.end(), kUnwritten), static_cast<long>(frames)) << "voice " << v;
        }
        std::vector<Voice> pair(2);
        pair[0].osc = std::move(group[v].osc);
        pair[1].osc = std::move(fresh[v].osc);
        for (Voice& voice : pair) {
            voice.schedule = static_cast<int>(v);
            voice.in = MakeInputs(0, c.rate, frames / 4, false);
            voice.out.assign(2, std::vector<float>(frames / 4, kUnwritten));
        }
        Render(pair, 2, frames / 4, false);
        EXPECT_EQ(FirstDifference(pair[0].out[0], pair[1].out[0]), -1) << "voice " << v;
        EXPECT_EQ(FirstDifference(pair[0].out[1], pair[1].out[1]), -1) << "voice " << v;
    }
}

INSTANTIATE_TEST_SUITE_P(RatesAndCounts, VoicesSideBySide,
                         ::testing::Values(GroupCase{48000.0f, 4, false}, GroupCase{48000.0f, 4, true},
                                           GroupCase{44100.0f, 4, true}, GroupCase{96000.0f, 4, false},
                                           GroupCase{192000.0f, 4, true}, GroupCase{48000.0f, 3, true},
                                           GroupCase{96000.0f, 2, false}, GroupCase{48000.0f, 1, true}));

} // namespace
} // namespace Volmane::HalvernEngine
