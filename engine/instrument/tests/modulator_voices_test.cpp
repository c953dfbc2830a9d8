// The two modulator modules run the instrument's voices side by side: each voice must sound,
// bit for bit, as it does alone, and voices outside the block must not be touched.
#include "engine/instrument/modules/ModulatorPartOne.h"
#include "engine/instrument/modules/ModulatorPartTwo.h"
#include "engine/instrument/tests/ModuleTestSupport.h"
#include "engine/parameters/EngineParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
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

// Bits of a signal, so that equality means bit for bit (and NaN would fail loudly).
std::vector<uint32_t> Bits(const std::vector<float>& inSignal)
{
    std::vector<uint32_t> bits(inSignal.size());
    for (size_t i = 0; i < inSignal.size(); ++i) {
        bits[i] = std::bit_cast<uint32_t>(inSignal[i]);
    }
    return bits;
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

constexpr float kUnwritten = 12345.0f;

// Renders the voices over the same uneven blocks with knob moves between blocks, either each
// alone through Process or together through ProcessVoices, which is told that only the first
// inRunning of them run (the others get neither knob moves nor processing). Answers each
// voice's outputs; what a voice's block did not write reads kUnwritten.
std::vector<Signals> Render(const std::vector<dsplibv1::UnitModule*>& ioVoices, const std::vector<VoiceSetup>& inSetups,
                            size_t inFrames, bool inTogether, size_t inRunning = 4)
{
    static constexpr size_t kBlocks[] = {64, 1, 17, 512, 128, 3, 256};
    const size_t voices = ioVoices.size();
    const size_t running = std::min(voices, inRunning);
    const uint32_t ins = ioVoices[0]->GetInputCount();
    const uint32_t outs = ioVoices[0]->GetOutputCount();
    std::vector<Signals> result(voices, Signals(outs));
    std::vector<Signals> inBlock(voices, Signals(ins, std::vector<float>(512)));
    std::vector<Signals> outBlock(voices, Signals(outs, std::vector<float>(512)));
    std::vector<std::vector<float*>> inPtr(voices, std::vector<float*>(ins));
    std::vector<std::vector<float*>> outPtr(voices, std::vector<float*>(outs));
    size_t done = 0;
    for (size_t block = 0; done < inFrames; ++block) {
        const size_t n = std::min(kBlocks[block % std::size(kBlocks)], inFrames - done);
        std::vector<dsplibv1::ModuleProcessData> data(voices);
        for (size_t v = 0; v < voices; ++v) {
            dsplibv1::UnitModule& module = *ioVoices[v];
            if (v < running && block % 9 == 4) { // a knob move, a different one per voice
                const uint32_t knob = static_cast<uint32_t>((block / 9 + v) % module.GetParameterCount());
                module.SetParameter(knob, 0.5f + 0.5f * Noise(static_cast<uint32_t>(v), block));
            }
            for (uint32_t c = 0; c < ins; ++c) {
                for (size_t i = 0; i < n; ++i) {
                    inBlock[v][c][i] = inSetups[v].input(c, done + i);
                }
                inPtr[v][c] = inBlock[v][c].data();
            }
            for (uint32_t c = 0; c < outs; ++c) {
                std::fill(outBlock[v][c].begin(), outBlock[v][c].end(), kUnwritten);
                outPtr[v][c] = outBlock[v][c].data();
            }
            data[v].mInputs = inSetups[v].inputCount > 0 ? inPtr[v].data() : nullptr;
            data[v].mInputCount = inSetups[v].inputCount;
            data[v].mOutputs = outPtr[v].data();
            data[v].mOutputCount = outs;
            data[v].mSampleCount = static_cast<int32_t>(n);
        }
        if (inTogether) {
            EXPECT_TRUE(dsplibv1::UnitModule::ProcessVoices(ioVoices.data(), data.data(), static_cast<uint32_t>(running)));
        } else {
            for (size_t v = 0; v < running; ++v) {
                EXPECT_TRUE(ioVoices[v]->Process(data[v]));
            }
        }
        for (size_t v = 0; v < voices; ++v) {
            for (uint32_t c = 0; c < outs; ++c) {
                result[v][c].insert(result[v][c].end(), outBlock[v][c].begin(), outBlock[v][c].begin() + n);
            }
        }
        done += n;
    }
    return result;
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

std::vector<std::unique_ptr<dsplibv1::UnitModule>> MakeVoices(const Case& inCase, size_t inCount)
{
    std::vector<std::unique_ptr<dsplibv1::UnitModule>> voices;
    for (size_t v = 0; v < inCount; ++v) {
        voices.push_back(inCase.make(inCase.voices[v]));
    }
    return voices;
}

std::vector<dsplibv1::UnitModule*> Pointers(const std::vector<std::unique_ptr<dsplibv1::UnitModule>>& inVoices,
                                            size_t inCount)
{
    std::vector<dsplibv1::UnitModule*> pointers;
    for (size_t v = 0; v < inCount; ++v) {
        pointers.push_back(inVoices[v].get());
    }
    return pointers;
}

TEST(ModulatorVoicesTest, VoicesTogetherSoundAsEachAlone)
{
    for (const Case& c : Cases()) {
        const size_t frames = static_cast<size_t>(c.rate * 1.5f);
        for (size_t count : {4u, 3u, 2u}) {
            auto together = MakeVoices(c, count);
            auto alone = MakeVoices(c, count);
            const std::vector<VoiceSetup> setups(c.voices.begin(), c.voices.begin() + static_cast<std::ptrdiff_t>(count));
            const auto t = Render(Pointers(together, count), setups, frames, true);
            const auto a = Render(Pointers(alone, count), setups, frames, false);
            for (size_t v = 0; v < count; ++v) {
                for (size_t ch = 0; ch < t[v].size(); ++ch) {
                    EXPECT_EQ(Bits(t[v][ch]), Bits(a[v][ch]))
                        << c.name << " " << c.rate << " voices " << count << " voice " << v << " output " << ch;
                }
            }
            // Each voice makes its own sound: the test would prove little on silence or copies.
            for (size_t v = 0; v < count; ++v) {
                EXPECT_GT(Rms(t[v][0]) + Rms(t[v].back()), 1e-6) << c.name << " voice " << v;
                for (size_t w = v + 1; w < count; ++w) {
                    EXPECT_NE(t[v][0], t[w][0]) << c.name << " voices " << v << " and " << w;
                }
            }
        }
    }
}

TEST(ModulatorVoicesTest, VoicesBeyondTheCountAreUntouched)
{
    for (const Case& c : Cases()) {
        const size_t frames = static_cast<size_t>(c.rate * 0.25f);
        for (size_t count : {2u, 3u}) {
            auto voices = MakeVoices(c, 4);
            auto twins = MakeVoices(c, 4);
            // Warm every voice up alone, then run only the first count together.
            Render(Pointers(voices, 4), c.voices, frames, false);
            Render(Pointers(twins, 4), c.voices, frames, false);
            const auto block = Render(Pointers(voices, 4), c.voices, frames, true, count);

            for (size_t v = count; v < 4; ++v) {
                // Nothing written to its outputs...
                for (const auto& channel : block[v]) {
                    EXPECT_TRUE(std::all_of(channel.begin(), channel.end(), [](float x) { return x == kUnwritten; }))
                        << c.name << " " << c.rate << " voices " << count << " voice " << v;
                }
                // ...and it still sounds exactly as its untouched twin.
                const std::vector<VoiceSetup> one{c.voices[v]};
                const auto left = Render({voices[v].get()}, one, frames, false);
                const auto twin = Render({twins[v].get()}, one, frames, false);
                for (size_t ch = 0; ch < left[0].size(); ++ch) {
                    EXPECT_EQ(Bits(left[0][ch]), Bits(twin[0][ch]))
                        << c.name << " " << c.rate << " voices " << count << " voice " << v << " output " << ch;
                }
            }
        }
    }
}

TEST(ModulatorVoicesTest, ExtremeInputsStayFinite)
{
    const float extremes[] = {1e6f, -1e6f, 1e30f, -1e30f, 15.0f, -15.0f, 0.0f, 3e38f, -6.666667e-5f, 1e-30f};
    for (Case c : Cases()) {
        for (size_t v = 0; v < c.voices.size(); ++v) {
            c.voices[v].input = [&extremes, v](uint32_t ch, size_t i) {
                return extremes[(static_cast<size_t>(Noise(static_cast<uint32_t>(v * 8 + ch), i / 53) * 1e4f) + 10000) % 10];
            };
        }
        auto voices = MakeVoices(c, 4);
        for (VoiceSetup& voice : c.voices) {
            voice.inputCount = voices[0]->GetInputCount();
        }
        const auto out = Render(Pointers(voices, 4), c.voices, static_cast<size_t>(c.rate * 0.5f), true);
        for (size_t v = 0; v < out.size(); ++v) {
            for (const auto& channel : out[v]) {
                EXPECT_TRUE(testing::AllFinite(channel)) << c.name << " " << c.rate << " voice " << v;
            }
        }
    }
}

} // namespace
} // namespace Volmane::HalvernEngine
