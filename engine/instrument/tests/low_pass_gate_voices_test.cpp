// The low-pass gate's voices running side by side: four gates with different signals and
// settings, run together as the instrument runs them, give bit for bit what each gives alone;
// with fewer voices the gates beyond the count are left as they were; extreme inputs keep every
// voice finite.

#include "engine/instrument/modules/LowPassGate.h"
#include "engine/instrument/tests/ModuleTestSupport.h"
#include "engine/instrument/tests/VoicesTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

namespace Volmane::HalvernEngine {
namespace {

using testing::AllFinite;
using testing::NoSubnormal;
using testing::StepPosition;

constexpr uint32_t kVoices = 4;
constexpr double kPi = 3.14159265358979323846;

// A gate set up as the instrument sets up its first or second gate, modulation inputs centred.
std::unique_ptr<LowPassGate> MakeGate(uint32_t inVoice, float inRate)
{
    auto gate = std::make_unique<LowPassGate>();
    testing::ApplyConversions(*gate, inVoice % 2 == 0 ? ModuleId::Gate1 : ModuleId::Gate2);
    for (uint32_t index : {LowPassGate::kModeModulation, LowPassGate::kChannelAmountMod,
                           LowPassGate::kLevelAmountModulation, LowPassGate::kLevelOffsetModulation}) {
        gate->SetParameter(index, 0.5f);
    }
    gate->SetSampleRate(inRate);
    return gate;
}

// Each voice its own settings, and knob moves during the render at blocks that differ between
// the voices (mode switches, smoothed level and channel moves, vactrol presets, modulation).
void Automate(LowPassGate& ioGate, uint32_t inVoice, uint32_t inBlock)
{
    if (inBlock == 0) {
        ioGate.SetParameter(LowPassGate::kMode, StepPosition(inVoice % 3, 3));
        ioGate.SetParameter(LowPassGate::kChannelAmount, 0.25f * static_cast<float>(inVoice));
        ioGate.SetParameter(LowPassGate::kLevelAmount, 1.0f - 0.2f * static_cast<float>(inVoice));
        ioGate.SetParameter(LowPassGate::kLevelOffset, 0.1f * static_cast<float>(inVoice));
        ioGate.SetParameter(LowPassGate::kVactrolTime, StepPosition(inVoice % 3, 3));
        return;
    }
    const uint32_t phase = inBlock + 7 * inVoice;
    if (phase % 41 == 0) {
        ioGate.SetParameter(LowPassGate::kMode, StepPosition((phase / 41) % 3, 3));
    }
    if (phase % 29 == 0) {
        ioGate.SetParameter(LowPassGate::kChannelAmount, static_cast<float>((phase * 37) % 100) / 99.0f);
    }
    if (phase % 23 == 0) {
        ioGate.SetParameter(LowPassGate::kLevelAmount, static_cast<float>((phase * 53) % 100) / 99.0f);
        ioGate.SetParameter(LowPassGate::kLevelAmountModulation, static_cast<float>((phase * 17) % 100) / 99.0f);
    }
    if (phase % 31 == 0) {
        ioGate.SetParameter(LowPassGate::kLevelOffset, static_cast<float>((phase * 13) % 50) / 99.0f);
        ioGate.SetParameter(LowPassGate::kChannelAmountMod, static_cast<float>((phase * 71) % 100) / 99.0f);
    }
    if (phase % 57 == 0) {
        ioGate.SetParameter(LowPassGate::kVactrolTime, StepPosition((phase / 57) % 3, 3));
        ioGate.SetParameter(LowPassGate::kModeModulation, static_cast<float>((phase * 7) % 100) / 99.0f);
    }
}

// What each voice plays: plucked sines, a sweep under a slow control, gated bursts with held
// voltages, and ±15 V noise with ±10 kV spikes on both inputs.
struct VoiceSignals {
    std::vector<float> audio;
    std::vector<float> control;
};

VoiceSignals MakeSignals(uint32_t inVoice, float inRate, size_t inFrames)
{
    VoiceSignals s{std::vector<float>(inFrames), std::vector<float>(inFrames)};
    std::mt19937 random(99 + inVoice);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    float held = 0.0f;
    for (size_t i = 0; i < inFrames; ++i) {
        const double t = static_cast<double>(i) / inRate;
        switch (inVoice) {
        case 0:
            s.audio[i] = 5.0f * static_cast<float>(std::sin(2.0 * kPi * 220.0 * t));
            s.control[i] = 10.0f * static_cast<float>(std::exp(-6.0 * std::fmod(t, 0.4)));
            break;
        case 1:
            s.audio[i] = 5.0f * static_cast<float>(std::sin(2.0 * kPi * (100.0 + 2000.0 * t) * t));
            s.control[i] = 5.0f + 5.0f * static_cast<float>(std::sin(2.0 * kPi * 2.0 * t));
            break;
        case 2:
            if (i % 4000 == 0) {
                held = 12.0f * (0.5f * unit(random) + 0.5f) - 2.0f;
            }
            s.audio[i] = std::fmod(t, 0.5) < 0.25 ? 0.0f : 4.0f * static_cast<float>(std::sin(2.0 * kPi * 660.0 * t));
            s.control[i] = std::fmod(t, 0.3) < 0.1 ? 0.0f : held;
            break;
        default:
            s.audio[i] = i % 5000 < 50 ? (i % 2 == 0 ? 1.0e4f : -1.0e4f) : 15.0f * unit(random);
            s.control[i] = i % 7000 < 70 ? 1.0e4f * unit(random) : 15.0f * unit(random);
            break;
        }
    }
    return s;
}

// What the harness feeds a voice: the audio, then the control.
testing::Signals Channels(const VoiceSignals& inSignals)
{
    return {inSignals.audio, inSignals.control};
}

// The first gate of a voice writes over its audio input, as the instrument wires it; the LED
// value it publishes after each block is compared too.
testing::VoiceHooks<LowPassGate> Wiring()
{
    testing::VoiceHooks<LowPassGate> hooks;
    hooks.inPlace = [](const testing::VoiceBlock& inAt, uint32_t) { return inAt.voice % 2 == 0 ? 0 : -1; };
    hooks.record = [](LowPassGate& inGate) { return std::vector<float>{inGate.GetParameter(LowPassGate::kLedOut)}; };
    return hooks;
}

// The gates as the harness runs them, each voice with its own knob moves.
testing::VoiceRig<LowPassGate> Rig(float inRate, const std::array<VoiceSignals, kVoices>& inSignals)
{
    testing::VoiceRig<LowPassGate> rig;
    rig.make = [inRate](uint32_t inVoice) { return MakeGate(inVoice, inRate); };
    for (const VoiceSignals& s : inSignals) {
        rig.inputs.push_back(Channels(s));
    }
    rig.hooks = Wiring();
    rig.hooks.beforeBlock = testing::EachBlock<LowPassGate>(Automate);
    return rig;
}

// Blocks of inBlock; the knobs of the gates beyond the count move too; an output left unwritten
// reads NaN.
testing::RenderPlan Plan(size_t inFrames, size_t inBlock, uint32_t inCount)
{
    testing::RenderPlan plan = testing::Plan(inFrames, testing::FixedBlocks(inBlock), inCount);
    plan.unwritten = std::nanf("");
    plan.tuneBeyondCount = true;
    return plan;
}

struct VoicesCase {
    float rate;
    size_t block;
    uint32_t count;
};

std::ostream& operator<<(std::ostream& ioStream, const VoicesCase& inCase)
{
    return ioStream << inCase.rate << " Hz, blocks of " << inCase.block << ", " << inCase.count << " voices";
}

class GateVoices : public ::testing::TestWithParam<VoicesCase> {};

TEST_P(GateVoices, RunTogetherBitForBitAsAloneAndLeaveTheRestUntouched)
{
    const VoicesCase& c = GetParam();
    const size_t frames = static_cast<size_t>(1.5 * c.rate);
    std::array<VoiceSignals, kVoices> signals;
    for (uint32_t v = 0; v < kVoices; ++v) {
        signals[v] = MakeSignals(v, c.rate, frames);
    }

    // A gate beyond the count (which the harness sees write nothing) still sounds as one that
    // never ran: same knob settings, no processing, then both render the same signal alone.
    const testing::Signals probe = Channels(MakeSignals(0, c.rate, frames / 3));
    const auto beyond = [&](LowPassGate& ioLeft, LowPassGate& ioTwin, uint32_t inVoice) {
        SCOPED_TRACE(inVoice);
        for (uint32_t block = 0; block * c.block < frames; ++block) {
            Automate(ioTwin, inVoice, block);
        }
        testing::ExpectPlaysAsTwin(ioLeft, ioTwin, 0, probe, Wiring(), Plan(frames / 3, c.block, c.count), "probe");
    };
    const auto run = testing::ExpectSideBySideAsAlone(Rig(c.rate, signals), Plan(frames, c.block, c.count), 0, "gates",
                                                      std::function<void(LowPassGate&, LowPassGate&, uint32_t)>(beyond));
    for (uint32_t v = 0; v < c.count; ++v) {
        SCOPED_TRACE(v);
        const std::vector<float>& out = run.alone[v].out[0];
        const std::vector<float>& led = run.alone[v].recorded[0];
        ASSERT_TRUE(AllFinite(out));
        EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](float x) { return std::fabs(x) > 0.5f; }));
        EXPECT_TRUE(std::any_of(led.begin(), led.end(), [](float x) { return x > 0.1f; }));
    }
}

INSTANTIATE_TEST_SUITE_P(RatesBlocksAndCounts, GateVoices,
                         ::testing::Values(VoicesCase{48000.0f, 64, 4}, VoicesCase{44100.0f, 37, 4},
                                           VoicesCase{96000.0f, 128, 4}, VoicesCase{192000.0f, 512, 4},
                                           VoicesCase{48000.0f, 48, 3}, VoicesCase{96000.0f, 1, 2}));

TEST(GateVoices, ExtremeInputsStayFiniteAndSilenceReturnsToZero)
{
    for (float rate : {48000.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        const size_t frames = static_cast<size_t>(rate);
        std::array<VoiceSignals, kVoices> signals;
        for (uint32_t v = 0; v < kVoices; ++v) {
            VoiceSignals& s = signals[v];
            s.audio.assign(frames, 0.0f);
            s.control.assign(frames, 0.0f);
            // Half a second of full-scale abuse, different per voice, then silence.
            for (size_t i = 0; i < frames / 2; ++i) {
                const float sign = (i / (1 + 3 * v)) % 2 == 0 ? 1.0f : -1.0f;
                s.audio[i] = sign * (v == 3 ? 3.0e4f : 1.0e4f);
                s.control[i] = (i / (100 + 50 * v)) % 2 == 0 ? 1.0e4f : -1.0e4f;
            }
        }
        const auto rendered = testing::RenderRigTogether(Rig(rate, signals), Plan(frames, 64, kVoices));
        for (uint32_t v = 0; v < kVoices; ++v) {
            SCOPED_TRACE(v);
            const std::vector<float>& out = rendered[v].out[0];
            EXPECT_TRUE(AllFinite(out));
            EXPECT_TRUE(NoSubnormal(out));
            EXPECT_TRUE(AllFinite(rendered[v].recorded[0]));
            EXPECT_TRUE(
                std::any_of(out.begin(), out.begin() + frames / 2, [](float x) { return std::fabs(x) > 1.0f; }));
            // The last 0.1 s of silence.
            for (size_t i = frames - frames / 10; i < frames; ++i) {
                ASSERT_EQ(out[i], 0.0f) << "at " << i;
            }
        }
    }
}

} // namespace
} // namespace Volmane::HalvernEngine
