// The envelope's voices running side by side: four envelopes in different modes, with different
// triggers and settings, run together as the instrument runs them, give bit for bit what each
// gives alone (the envelope and "LedOut"); with fewer voices the envelopes beyond the count are
// left as they were; extreme inputs keep every voice finite.

#include "engine/instrument/modules/EnvelopeGenerator.h"
#include "engine/instrument/tests/ModuleTestSupport.h"
#include "engine/instrument/tests/VoicesTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace Volmane::HalvernEngine {
namespace {

using testing::StepPosition;
using EG = EnvelopeGenerator;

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
    }
    if (inExtreme) {
        testing::AddSpikes(in, 89, 2003);
    }
    return in;
}

// The envelope's voices as the harness runs them: each its own knob moves, voice 3 without
// input 2, and "LedOut" compared after each block.
testing::VoiceRig<EG> Rig(float inRate, size_t inFrames, bool inExtreme)
{
    testing::VoiceRig<EG> rig = testing::AutomatedRig<EG>(
        [inRate] { return MakeEnvelope(inRate); },
        [=](uint32_t inVoice) { return MakeInputs(inVoice, inRate, inFrames, inExtreme); }, Automate);
    rig.hooks.wire = [](dsplibv1::ModuleProcessData& ioData, const testing::VoiceBlock& inAt) {
        ioData.mInputCount = inAt.voice == 3 ? 2 : EG::kInputCount;
    };
    rig.hooks.record = [](EG& inEnvelope) { return std::vector<float>{inEnvelope.GetParameterValue(EG::kLedOut)}; };
    return rig;
}

// Voices 0..count-1 run together; the voices beyond, passed nowhere, must still play exactly as
// twins that were never near the call.
TEST(EnvelopeGeneratorVoices, SideBySideIsBitIdenticalToEachVoiceAlone)
{
    testing::ExpectBlockCasesSideBySide<EG>(Rig, 1.5f);
}

// Spikes of ±10 kV, infinities and NaN on every input of every voice, all modes: the envelope
// and "LedOut" stay finite and within the envelope's range.
TEST(EnvelopeGeneratorVoices, ExtremeInputsKeepEveryVoiceFinite)
{
    testing::ExpectExtremesFiniteWithin<EG>(Rig, -12.4f, 11.1f);
}

} // namespace
} // namespace Volmane::HalvernEngine
