// The two modulator modules run the instrument's voices side by side: each voice must sound,
// bit for bit, as it does alone, and voices outside the block must not be touched.
#include "engine/instrument/modules/ModulatorPartOne.h"
#include "engine/instrument/modules/ModulatorPartTwo.h"
#include "engine/instrument/tests/ModuleTestSupport.h"
#include "engine/instrument/tests/VoicesTestSupport.h"
#include "engine/parameters/EngineParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Volmane::HalvernEngine {
namespace {

using testing::ApplyConversions;
using testing::Signals;

using InputFn = std::function<float(uint32_t inChannel, size_t inFrame)>;

// One voice: its starting knob positions (normalised, in table order), its inputs and how many
// input channels it is given.
struct VoiceSetup {
    std::vector<float> knobs;
    InputFn input;
    uint32_t inputCount;
};

float Sine(double inHz, size_t inFrame, float inRate)
{
    return static_cast<float>(std::sin(2.0 * M_PI * inHz * static_cast<double>(inFrame) / inRate));
}

// Deterministic noise in -1..1.
float Noise(uint32_t inSeed, size_t inFrame)
{
    uint32_t h = static_cast<uint32_t>(inFrame) * 0x9E3779B1u ^ inSeed * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return static_cast<float>(h >> 8) / 8388608.0f - 1.0f;
}

double Rms(const std::vector<float>& inSignal)
{
    double sum = 0.0;
    for (float v : inSignal) {
        sum += static_cast<double>(v) * v;
    }
    return std::sqrt(sum / static_cast<double>(inSignal.size()));
}

template <class M> std::unique_ptr<M> MakeVoice(ModuleId inId, float inRate, const VoiceSetup& inSetup)
{
    auto module = std::make_unique<M>();
    ApplyConversions(*module, inId);
    module->SetSampleRate(inRate);
    for (size_t p = 0; p < inSetup.knobs.size(); ++p) {
        module->SetParameter(static_cast<uint32_t>(p), inSetup.knobs[p]);
    }
    return module;
}

// Four voices of distinct settings and inputs, as the instrument's voices would be.
std::vector<VoiceSetup> TwoVoices(float inRate)
{
    return {
        // mode 1, output filter on: an LFO-swept control and a tone through the core
        {{0.5f, 0.75f},
         [inRate](uint32_t ch, size_t i) {
             switch (ch) {
             case 0: return 10.0f * Sine(0.7, i, inRate) + 2.0f * Sine(440.0, i, inRate);
             case 1: return 5.0f * Sine(147.0, i, inRate);
             case 2: return 5.0f * Sine(220.0, i, inRate);
             case 3: return 1.0f;
             default: return 0.5f + 0.5f * Sine(3.0, i, inRate);
             }
         },
         5},
        // mode 2, filter off: a noisy control, bursts of tone on input 1
        {{0.9f, 0.1f},
         [inRate](uint32_t ch, size_t i) {
             const bool on = static_cast<size_t>(static_cast<float>(i) / inRate * 3.0f) % 2 == 0;
             switch (ch) {
             case 0: return 15.0f * Noise(1, i);
             case 1: return on ? 8.0f * Sine(1000.0, i, inRate) : 0.0f;
             case 2: return 3.0f * Sine(90.0, i, inRate);
             default: return 0.5f + 0.5f * Noise(ch, i / 4000);
             }
         },
         5},
        // mode 0 with the filter: a square control, noise on the routed signals
        {{0.1f, 0.9f},
         [inRate](uint32_t ch, size_t i) {
             switch (ch) {
             case 0: return static_cast<size_t>(static_cast<float>(i) / inRate * 4.0f) % 2 ? 10.0f : -10.0f;
             case 3: return 0.0f;
             case 4: return 1.0f;
             default: return 5.0f * Noise(ch + 10, i);
             }
         },
         5},
        // mode 1 given only three channels: the weights read 0
        {{0.5f, 0.1f}, [inRate](uint32_t ch, size_t i) { return (4.0f + ch) * Sine(60.0 + 50.0 * ch, i, inRate); }, 3},
    };
}

std::vector<VoiceSetup> OneVoices(float inRate)
{
    return {
        {{0.1f, 1.0f, 0.5f, 0.0f, 0.5f},
         [inRate](uint32_t ch, size_t i) {
             return ch == 0 ? 5.0f * Sine(330.0, i, inRate) : 14.5f * Sine(1.3, i, inRate);
         },
         2},
        {{0.1f, 0.3f, 0.7f, 0.6f, 0.2f}, [](uint32_t ch, size_t i) { return (ch == 0 ? 3.0f : 15.0f) * Noise(ch, i); }, 2},
        {{0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
         [inRate](uint32_t ch, size_t i) {
             return ch == 0 ? 5.0f * Sine(110.0, i, inRate)
                            : (static_cast<size_t>(static_cast<float>(i) / inRate * 5.0f) % 2 ? 12.0f : -12.0f);
         },
         2},
        {{0.1f, 0.8f, 0.5f, 0.2f, 0.5f}, [inRate](uint32_t, size_t i) { return 2.0f * Sine(500.0, i, inRate); }, 1},
    };
}

struct Case {
    const char* name;
    float rate;
    std::function<std::unique_ptr<dsplibv1::UnitModule>(const VoiceSetup&)> make;
    std::vector<VoiceSetup> voices;
};

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    for (float rate : {48000.0f, 96000.0f, 192000.0f}) { // the core at four, two and one steps per sample
        cases.push_back({"circuit half", rate,
                         [rate](const VoiceSetup& s) { return MakeVoice<ModulatorPartTwo>(ModuleId::ModulatorPartTwo, rate, s); },
                         TwoVoices(rate)});
    }
    for (float rate : {44100.0f, 96000.0f}) {
        cases.push_back({"control half", rate,
                         [rate](const VoiceSetup& s) { return MakeVoice<ModulatorPartOne>(ModuleId::ModulatorPartOne, rate, s); },
                         OneVoices(rate)});
    }
    return cases;
}

// A knob move every ninth block, a different one per lane (the lane's place in the render).
void MoveKnob(dsplibv1::UnitModule& ioModule, const testing::VoiceBlock& inAt)
{
    if (inAt.block % 9 == 4) {
        const uint32_t knob = static_cast<uint32_t>((inAt.block / 9 + inAt.voice) % ioModule.GetParameterCount());
        ioModule.SetParameter(knob, 0.5f + 0.5f * Noise(inAt.voice, inAt.block));
    }
}

// The case's voices as the harness runs them: each voice given only its own channels.
testing::VoiceRig<dsplibv1::UnitModule> Rig(const Case& inCase, size_t inFrames)
{
    testing::VoiceRig<dsplibv1::UnitModule> rig;
    rig.make = [&inCase](uint32_t inVoice) { return inCase.make(inCase.voices[inVoice]); };
    for (const VoiceSetup& setup : inCase.voices) {
        testing::Signals in(setup.inputCount, std::vector<float>(inFrames));
        for (uint32_t c = 0; c < setup.inputCount; ++c) {
            for (size_t i = 0; i < inFrames; ++i) {
                in[c][i] = setup.input(c, i);
            }
        }
        rig.inputs.push_back(std::move(in));
    }
    rig.hooks.beforeBlock = MoveKnob;
    return rig;
}

// The same uneven blocks for every render.
testing::RenderPlan Plan(size_t inFrames, uint32_t inCount)
{
    return testing::Plan(inFrames, testing::CycledBlocks({64, 1, 17, 512, 128, 3, 256}), inCount);
}

TEST(ModulatorVoicesTest, VoicesTogetherSoundAsEachAlone)
{
    for (const Case& c : Cases()) {
        const size_t frames = static_cast<size_t>(c.rate * 1.5f);
        const testing::VoiceRig<dsplibv1::UnitModule> rig = Rig(c, frames);
        for (uint32_t count : {4u, 3u, 2u}) {
            const std::string what = std::string(c.name) + " " + std::to_string(c.rate) + " voices " + std::to_string(count);
            const auto run = testing::ExpectSideBySideAsAlone(rig, Plan(frames, count), frames / 6, what);
            // Each voice makes its own sound: the test would prove little on silence or copies.
            const auto& t = run.together;
            for (size_t v = 0; v < count; ++v) {
                EXPECT_GT(Rms(t[v].out[0]) + Rms(t[v].out.back()), 1e-6) << c.name << " voice " << v;
                for (size_t w = v + 1; w < count; ++w) {
                    EXPECT_NE(t[v].out[0], t[w].out[0]) << c.name << " voices " << v << " and " << w;
                }
            }
        }
    }
}

TEST(ModulatorVoicesTest, VoicesBeyondTheCountAreUntouched)
{
    for (const Case& c : Cases()) {
        const size_t frames = static_cast<size_t>(c.rate * 0.25f);
        const testing::VoiceRig<dsplibv1::UnitModule> rig = Rig(c, frames);
        for (uint32_t count : {2u, 3u}) {
            std::vector<std::unique_ptr<dsplibv1::UnitModule>> voices, twins;
            std::vector<testing::Lane<dsplibv1::UnitModule>> lanes, twinLanes;
            for (uint32_t v = 0; v < 4; ++v) {
                voices.push_back(rig.make(v));
                twins.push_back(rig.make(v));
                lanes.push_back({voices[v].get(), v, &rig.inputs[v]});
                twinLanes.push_back({twins[v].get(), v, &rig.inputs[v]});
            }
            // Warm every voice up alone, then run only the first count together (the harness sees
            // that the others' outputs stay unwritten).
            testing::RenderPlan warm = Plan(frames, 4);
            warm.together = false;
            testing::RenderLanes(lanes, rig.hooks, warm);
            testing::RenderLanes(twinLanes, rig.hooks, warm);
            testing::RenderLanes(lanes, rig.hooks, Plan(frames, count));

            // A voice beyond the count still sounds exactly as its untouched twin, each rendered
            // as the only lane.
            for (uint32_t v = count; v < 4; ++v) {
                testing::ExpectPlaysAsTwin(*voices[v], *twins[v], 0, rig.inputs[v], rig.hooks, Plan(frames, count),
                                           std::string(c.name) + " " + std::to_string(c.rate) + " voice " +
                                               std::to_string(v));
            }
        }
    }
}

TEST(ModulatorVoicesTest, ExtremeInputsStayFinite)
{
    const float extremes[] = {1e6f, -1e6f, 1e30f, -1e30f, 15.0f, -15.0f, 0.0f, 3e38f, -6.666667e-5f, 1e-30f};
    for (Case c : Cases()) {
        const uint32_t channels = c.make(c.voices[0])->GetInputCount();
        for (size_t v = 0; v < c.voices.size(); ++v) {
            c.voices[v].input = [&extremes, v](uint32_t ch, size_t i) {
                // The noise lies in -1..1: through a signed integer, never a negative float to size_t.
                const int64_t pick = static_cast<int64_t>(Noise(static_cast<uint32_t>(v * 8 + ch), i / 53) * 1e4f) + 10000;
                return extremes[static_cast<size_t>(pick) % 10];
            };
            c.voices[v].inputCount = channels;
        }
        const size_t frames = static_cast<size_t>(c.rate * 0.5f);
        const auto out = testing::RenderRigTogether(Rig(c, frames), Plan(frames, 4));
        for (size_t v = 0; v < out.size(); ++v) {
            for (const auto& channel : out[v].out) {
                EXPECT_TRUE(testing::AllFinite(channel)) << c.name << " " << c.rate << " voice " << v;
            }
        }
    }
}

} // namespace
} // namespace Volmane::HalvernEngine
