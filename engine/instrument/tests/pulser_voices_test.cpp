// The pulser's voices running side by side: four pulsers in different modes, with different
// signals, settings and host transports, run together as the instrument runs them, give bit for
// bit what each gives alone (both outputs, "LedOut" and "OutTrigger"); with fewer voices the
// pulsers beyond the count are left as they were; extreme inputs keep every voice finite. The
// remembered omega of the block loops (shared with the envelope) gives, bit for bit, the omega.

#include "engine/dsplibv1/WrightOmega.h"
#include "engine/instrument/modules/Pulser.h"
#include "engine/instrument/tests/ModuleTestSupport.h"
#include "engine/instrument/tests/VoicesTestSupport.h"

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

constexpr uint32_t kVoices = 4;
constexpr double kPi = 3.14159265358979323846;

std::unique_ptr<Pulser> MakePulser(float inRate)
{
    auto pulser = std::make_unique<Pulser>();
    testing::ApplyConversions(*pulser, ModuleId::Pulser);
    pulser->SetSampleRate(inRate);
    pulser->SetParameter(Pulser::kPeriodAmountModulation, 0.5f);
    pulser->SetParameter(Pulser::kPeriodOffsetModulation, 0.5f);
    return pulser;
}

// Each voice its own mode (events, self-triggered, tempo grid, triggered by input 0) and knob
// moves at blocks that differ between the voices, switching modes and triggers on the way.
void Automate(Pulser& ioPulser, uint32_t inVoice, uint32_t inBlock)
{
    static constexpr int kModes[kVoices] = {0, 1, 2, 1};
    static constexpr int kTriggers[kVoices] = {0, 1, 1, 2};
    if (inBlock == 0) {
        ioPulser.SetParameter(Pulser::kMode, StepPosition(kModes[inVoice], 3));
        ioPulser.SetParameter(Pulser::kTrigger, StepPosition(kTriggers[inVoice], 3));
        ioPulser.SetParameter(Pulser::kPeriodAmount, 0.3f * static_cast<float>(inVoice));
        ioPulser.SetParameter(Pulser::kPeriodOffset, 0.6f + 0.12f * static_cast<float>(inVoice));
        ioPulser.SetParameter(Pulser::kSustainMode, StepPosition(inVoice % 2, 2));
        return;
    }
    const uint32_t phase = inBlock + 11 * inVoice;
    if (phase % 97 == 0) {
        ioPulser.SetParameter(Pulser::kMode, StepPosition((phase / 97 + inVoice) % 3, 3));
    }
    if (phase % 61 == 0) {
        ioPulser.SetParameter(Pulser::kTrigger, StepPosition((phase / 61) % 3, 3));
    }
    if (phase % 23 == 0) {
        ioPulser.SetParameter(Pulser::kPeriodOffset, 0.4f + static_cast<float>((phase * 37) % 60) / 99.0f);
        ioPulser.SetParameter(Pulser::kPeriodAmountModulation, static_cast<float>((phase * 17) % 100) / 99.0f);
    }
    if (phase % 43 == 0) {
        ioPulser.SetParameter(Pulser::kPeriodAmount, static_cast<float>((phase * 53) % 100) / 99.0f);
        ioPulser.SetParameter(Pulser::kSustainMode, StepPosition((phase / 43) % 2, 2));
    }
}

// Inputs 0 to 3 of a voice: gates of several levels around the trigger thresholds, an audio-rate
// sine, sparse events, and a period voltage (a slow sine, or noise); with inExtreme, ±10 kV
// spikes, infinities and NaN on every input.
using Inputs = std::array<std::vector<float>, Pulser::kInputCount>;

Inputs MakeInputs(uint32_t inVoice, float inRate, size_t inFrames, bool inExtreme)
{
    Inputs in;
    for (auto& channel : in) {
        channel.assign(inFrames, 0.0f);
    }
    std::mt19937 random(7 + inVoice);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    static constexpr float kLevels[] = {15.0f, 10.0f, 3.0f, 2.8f, 9.0f, -5.0f};
    float level = 0.0f;
    size_t until = 0;
    for (size_t i = 0; i < inFrames; ++i) {
        const double t = static_cast<double>(i) / inRate;
        if (i >= until) {
            level = level == 0.0f ? kLevels[random() % 6] : 0.0f;
            until = i + 1 + random() % static_cast<uint32_t>(inRate * 0.2f);
        }
        in[0][i] = inVoice == 3 ? 12.0f * static_cast<float>(std::sin(2.0 * kPi * 40.0 * t)) : level;
        in[1][i] = level * 0.5f;
        in[2][i] = random() % static_cast<uint32_t>(inRate * 0.25f) == 0 ? unit(random) - 0.3f : 0.0f;
        in[3][i] = inVoice % 2 == 0 ? 3.0f * static_cast<float>(std::sin(2.0 * kPi * 0.7 * t)) : 4.0f * unit(random) - 2.0f;
    }
    if (inExtreme) {
        testing::AddSpikes(in, 97, 3001);
    }
    return in;
}

// The host transport of a voice at a block: the tempo moves, stops, and turns unusable; the
// transport starts and stops; the song position jumps.
void Transport(dsplibv1::ModuleProcessData& ioData, uint32_t inVoice, uint32_t inBlock, size_t inStart, float inRate)
{
    const uint32_t phase = inBlock + 5 * inVoice;
    ioData.mTempo = phase % 211 < 3 ? (phase % 2 == 0 ? 0.0f : std::numeric_limits<float>::quiet_NaN())
                                    : 90.0f + static_cast<float>((phase / 50) % 4) * 35.0f;
    ioData.mPlaying = (phase / 150) % 2 == 0 ? 1 : 0;
    ioData.mSongPosition = static_cast<float>(static_cast<double>(inStart) * 2.0 / inRate + (phase / 300) * 3.5);
}

// The pulser's voices as the harness runs them: each its own knob moves and transport, voice 1
// without input 3, voice 2 without output 1, and "LedOut" and "OutTrigger" compared after each
// block.
testing::VoiceRig<Pulser> Rig(float inRate, size_t inFrames, bool inExtreme)
{
    testing::VoiceRig<Pulser> rig = testing::AutomatedRig<Pulser>(
        [inRate] { return MakePulser(inRate); },
        [=](uint32_t inVoice) { return MakeInputs(inVoice, inRate, inFrames, inExtreme); }, Automate);
    rig.hooks.wire = [inRate](dsplibv1::ModuleProcessData& ioData, const testing::VoiceBlock& inAt) {
        ioData.mInputCount = inAt.voice == 1 ? 3 : Pulser::kInputCount;
        ioData.mOutputCount = inAt.voice == 2 ? 1 : Pulser::kOutputCount;
        Transport(ioData, inAt.voice, static_cast<uint32_t>(inAt.block), inAt.start, inRate);
    };
    rig.hooks.record = [](Pulser& inPulser) {
        return std::vector<float>{inPulser.GetParameterValue(Pulser::kLedOut),
                                  inPulser.GetParameterValue(Pulser::kOutTrigger)};
    };
    return rig;
}

// Voices 0..count-1 run together; the voices beyond, passed nowhere, must still play exactly as
// twins that were never near the call.
TEST(PulserVoices, SideBySideIsBitIdenticalToEachVoiceAlone)
{
    testing::ExpectBlockCasesSideBySide<Pulser>(Rig, 1.5f);
}

// Spikes of ±10 kV, infinities and NaN on every input of every voice, all modes: every output
// sample and the published values stay finite, and the pulse stays within its rails.
TEST(PulserVoices, ExtremeInputsKeepEveryVoiceFinite)
{
    testing::ExpectExtremesFiniteWithin<Pulser>(Rig, -13.0f, 13.0f);
}

// Arguments that repeat on every lane or on some, that hold the diode off on every lane or on
// some, signed zeros, infinities and NaN: the remembered omega is the omega, bit for bit.
TEST(PulserVoices, RememberedOmegaIsTheOmega)
{
    using dsplibv1::Lanes;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Lanes arguments[] = {
        {-8.0f, -8.0f, -8.0f, -8.0f},      {-8.0f, -8.0f, -8.0f, -8.0f},  {-8.0f, -8.0f, -8.0f, 2.5f},
        {-8.0f, -8.0f, -8.0f, 2.5f},       {-31.0f, -40.0f, -30.0f, nan}, {-31.0f, -40.0f, -30.0f, nan},
        {-31.0f, -40.0f, -29.0f, -1e30f},  {0.0f, -0.0f, 400.0f, 33.0f},  {-0.0f, 0.0f, 400.0f, 33.0f},
        {-0.0f, 0.0f, 400.0f, 33.0f},      {inf, -inf, nan, 7.0f},        {inf, -inf, nan, 7.0f},
        {-5.0f, -3.5f, -0.2f, -6.9f},      {-30.0f, -30.0f, -30.0f, -30.0f}, {-5.0f, -3.5f, -0.2f, -6.9f},
    };
    LaneOmegaMemo memo;
    for (const Lanes& x : arguments) {
        const Lanes expected = dsplibv1::lanes::WrightOmega(x);
        const Lanes got = memo(x);
        EXPECT_EQ(std::memcmp(&expected, &got, sizeof(Lanes)), 0) << x[0] << " " << x[1] << " " << x[2] << " " << x[3];
    }
}

} // namespace
} // namespace Volmane::HalvernEngine
