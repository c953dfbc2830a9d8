// The envelope's voices running side by side: four envelopes in different modes, with different
// triggers and settings, run together as the instrument runs them, give bit for bit what each
// gives alone (the envelope and "LedOut"); with fewer voices the envelopes beyond the count are
// left as they were; extreme inputs keep every voice finite.

#include "engine/instrument/modules/EnvelopeGenerator.h"
#include "engine/instrument/tests/ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace Volmane::HalvernEngine {
namespace {

using testing::StepPosition;
using EG = EnvelopeGenerator;

constexpr uint32_t kVoices = 4;
constexpr double kPi = 3.14159265358979323846;

std::unique_ptr<EG> MakeEnvelope(float inRate)
{
    auto envelope = std::make_unique<EG>();
    testing::ApplyConversions(*envelope, ModuleId::Envelope);
    envelope->SetSampleRate(inRate);
    for (uint32_t index : {EG::kAttackModulation, EG::kSustainModulation, EG::kDecayModulation}) {
        envelope->SetParameter(index, 0.5f);
    }
    return envelope;
}

// Each voice its own mode (self-cycling, triggered, the low threshold), trigger input and times,
// and knob moves at blocks that differ between the voices, switching modes on the way.
void Automate(EG& ioEnvelope, uint32_t inVoice, uint32_t inBlock)
{
    if (inBlock == 0) {
        ioEnvelope.SetParameter(EG::kMode, StepPosition(inVoice % 3, 3));
        ioEnvelope.SetParameter(EG::kTrigger, StepPosition((inVoice + 1) % 3, 3));
        ioEnvelope.SetParameter(EG::kAttack, 0.1f + 0.25f * static_cast<float>(inVoice));
        ioEnvelope.SetParameter(EG::kSustain, 0.8f - 0.2f * static_cast<float>(inVoice));
        ioEnvelope.SetParameter(EG::kDecay, 0.2f * static_cast<float>(inVoice));
        return;
    }
    const uint32_t phase = inBlock + 13 * inVoice;
    if (phase % 89 == 0) {
        ioEnvelope.SetParameter(EG::kMode, StepPosition((phase / 89 + inVoice) % 3, 3));
    }
    if (phase % 67 == 0) {
        ioEnvelope.SetParameter(EG::kTrigger, StepPosition((phase / 67) % 3, 3));
    }
    if (phase % 29 == 0) {
        ioEnvelope.SetParameter(EG::kAttack, static_cast<float>((phase * 37) % 100) / 99.0f);
        ioEnvelope.SetParameter(EG::kDecayModulation, static_cast<float>((phase * 17) % 100) / 99.0f);
    }
    if (phase % 31 == 0) {
        ioEnvelope.SetParameter(EG::kSustain, static_cast<float>((phase * 53) % 100) / 99.0f);
        ioEnvelope.SetParameter(EG::kAttackModulation, static_cast<float>((phase * 71) % 100) / 99.0f);
    }
    if (phase % 37 == 0) {
        ioEnvelope.SetParameter(EG::kDecay, static_cast<float>((phase * 13) % 100) / 99.0f);
        ioEnvelope.SetParameter(EG::kSustainModulation, static_cast<float>((phase * 7) % 100) / 99.0f);
    }
}

// Inputs 0 to 2 of a voice: gates of random lengths at levels around both thresholds, an
// audio-rate sine, and short clicks; with inExtreme, ±10 kV spikes, infinities and NaN.
using Inputs = std::array<std::vector<float>, EG::kInputCount>;

Inputs MakeInputs(uint32_t inVoice, float inRate, size_t inFrames, bool inExtreme)
{
    Inputs in;
    for (auto& channel : in) {
        channel.assign(inFrames, 0.0f);
    }
    std::mt19937 random(31 + inVoice);
    static constexpr float kLevels[] = {15.0f, 9.0f, 8.8f, 3.1f, 3.0f, 5.0f, -15.0f};
    float level = 0.0f;
    size_t until = 0;
    for (size_t i = 0; i < inFrames; ++i) {
        const double t = static_cast<double>(i) / inRate;
        if (i >= until) {
            level = level == 0.0f ? kLevels[random() % 7] : 0.0f;
            const uint32_t longest = random() % 4 == 0 ? 40u : static_cast<uint32_t>(inRate * 0.3f);
            until = i + 1 + random() % longest;
        }
        in[0][i] = level;
        in[1][i] = 10.0f * static_cast<float>(std::sin(2.0 * kPi * (inVoice % 2 == 0 ? 3.0 : 180.0) * t));
        in[2][i] = i % static_cast<size_t>(inRate * 0.35f) < 30 ? 15.0f : level * 0.5f;
        if (inExtreme) {
            static constexpr float kSpikes[] = {1.0e4f, -1.0e4f, std::numeric_limits<float>::infinity(),
                                                -std::numeric_limits<float>::infinity(),
                                                std::numeric_limits<float>::quiet_NaN()};
            for (uint32_t k = 0; k < EG::kInputCount; ++k) {
                if ((i + 89 * k) % 2003 < 5) {
                    in[k][i] = kSpikes[(i + k) % 5];
                }
            }
        }
    }
    return in;
}

// What an envelope gave: its signal, and "LedOut" after each block.
struct Rendered {
    std::vector<float> out, led;

    static bool Same(const std::vector<float>& inA, const std::vector<float>& inB)
    {
        return inA.size() == inB.size() &&
               (inA.empty() || std::memcmp(inA.data(), inB.data(), inA.size() * sizeof(float)) == 0);
    }
    bool operator==(const Rendered& inOther) const { return Same(out, inOther.out) && Same(led, inOther.led); }
};

// Renders inCount envelopes (voices inFirst...) in blocks of inBlock, together through
// ProcessVoices or each alone through Process.
std::vector<Rendered> Render(EG* const* inEnvelopes, uint32_t inFirst, uint32_t inCount, const Inputs* inInputs,
                             size_t inFrames, size_t inBlock, bool inTogether)
{
    std::vector<Rendered> result(inCount);
    std::vector<std::array<float, 512>> outputs(inCount);
    for (size_t start = 0, block = 0; start < inFrames; start += inBlock, ++block) {
        const size_t n = std::min(inBlock, inFrames - start);
        std::array<std::array<float*, EG::kInputCount>, kVoices> ins{};
        std::array<float*, kVoices> outs{};
        std::array<dsplibv1::ModuleProcessData, kVoices> data{};
        std::array<dsplibv1::UnitModule*, kVoices> modules{};
        for (uint32_t v = 0; v < inCount; ++v) {
            const uint32_t voice = inFirst + v;
            Automate(*inEnvelopes[v], voice, static_cast<uint32_t>(block));
            for (uint32_t k = 0; k < EG::kInputCount; ++k) {
                ins[v][k] = const_cast<float*>(inInputs[v][k].data()) + start;
            }
            outs[v] = outputs[v].data();
            data[v].mInputs = ins[v].data();
            data[v].mInputCount = voice == 3 ? 2 : EG::kInputCount; // one voice without input 2
            data[v].mOutputs = &outs[v];
            data[v].mOutputCount = EG::kOutputCount;
            data[v].mSampleCount = static_cast<int32_t>(n);
            modules[v] = inEnvelopes[v];
        }
        if (inTogether) {
            EXPECT_TRUE(dsplibv1::UnitModule::ProcessVoices(modules.data(), data.data(), inCount));
        } else {
            for (uint32_t v = 0; v < inCount; ++v) {
                EXPECT_TRUE(inEnvelopes[v]->Process(data[v]));
            }
        }
        for (uint32_t v = 0; v < inCount; ++v) {
            result[v].out.insert(result[v].out.end(), outputs[v].begin(), outputs[v].begin() + static_cast<long>(n));
            result[v].led.push_back(inEnvelopes[v]->GetParameterValue(EG::kLedOut));
        }
    }
    return result;
}

struct Case {
    float rate;
    size_t block;
    uint32_t count;
    bool extreme;
};

// Voices 0..count-1 run together; the voices beyond, passed nowhere, must still play exactly as
// twins that were never near the call.
TEST(EnvelopeGeneratorVoices, SideBySideIsBitIdenticalToEachVoiceAlone)
{
    const Case cases[] = {
        {48000.0f, 64, 4, false}, {96000.0f, 37, 4, false}, {192000.0f, 512, 4, false},
        {48000.0f, 48, 4, true},  {48000.0f, 1, 3, false},  {96000.0f, 128, 2, true},
    };
    for (const Case& c : cases) {
        const size_t frames = static_cast<size_t>(c.rate * 1.5f);
        std::array<std::unique_ptr<EG>, kVoices> together, alone, untouchedTwin;
        std::array<EG*, kVoices> togetherPtr{}, alonePtr{};
        std::array<Inputs, kVoices> inputs;
        for (uint32_t v = 0; v < kVoices; ++v) {
            together[v] = MakeEnvelope(c.rate);
            alone[v] = MakeEnvelope(c.rate);
            untouchedTwin[v] = MakeEnvelope(c.rate);
            togetherPtr[v] = together[v].get();
            alonePtr[v] = alone[v].get();
            inputs[v] = MakeInputs(v, c.rate, frames, c.extreme);
        }
        const auto side = Render(togetherPtr.data(), 0, c.count, inputs.data(), frames, c.block, true);
        for (uint32_t v = 0; v < c.count; ++v) {
            const auto solo = Render(&alonePtr[v], v, 1, &inputs[v], frames, c.block, false);
            EXPECT_TRUE(side[v] == solo[0]) << "rate " << c.rate << " block " << c.block << " voice " << v;
        }
        for (uint32_t v = c.count; v < kVoices; ++v) {
            EG* const left = together[v].get();
            EG* const twin = untouchedTwin[v].get();
            const auto a = Render(&left, v, 1, &inputs[v], frames / 4, c.block, false);
            const auto b = Render(&twin, v, 1, &inputs[v], frames / 4, c.block, false);
            EXPECT_TRUE(a[0] == b[0]) << "untouched voice " << v << " of " << c.count;
        }
    }
}

// Spikes of ±10 kV, infinities and NaN on every input of every voice, all modes: the envelope
// and "LedOut" stay finite and within the envelope's range.
TEST(EnvelopeGeneratorVoices, ExtremeInputsKeepEveryVoiceFinite)
{
    const float rate = 48000.0f;
    const size_t frames = 96000;
    std::array<std::unique_ptr<EG>, kVoices> envelopes;
    std::array<EG*, kVoices> ptr{};
    std::array<Inputs, kVoices> inputs;
    for (uint32_t v = 0; v < kVoices; ++v) {
        envelopes[v] = MakeEnvelope(rate);
        ptr[v] = envelopes[v].get();
        inputs[v] = MakeInputs(v, rate, frames, true);
    }
    const auto side = Render(ptr.data(), 0, kVoices, inputs.data(), frames, 64, true);
    for (uint32_t v = 0; v < kVoices; ++v) {
        EXPECT_TRUE(testing::AllFinite(side[v].led)) << v;
        EXPECT_TRUE(testing::NoSubnormal(side[v].out)) << v;
        for (float x : side[v].out) {
            ASSERT_TRUE(x >= -12.4f && x <= 11.1f) << v << " " << x; // rails of the output stage
        }
    }
}

} // namespace
} // namespace Volmane::HalvernEngine
