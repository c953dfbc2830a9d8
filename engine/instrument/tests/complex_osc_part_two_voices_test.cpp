// The wave shaper's voices running side by side: four shapers with different signals and
// settings, run together as the instrument runs them, give bit for bit what each gives alone (at
// every oversampling factor); with fewer voices the shapers beyond the count are left as they
// were; extreme inputs keep every voice finite.

#include "engine/instrument/modules/ComplexOscPartTwo.h"
#include "engine/instrument/tests/ModuleTestSupport.h"
#include "engine/instrument/tests/VoicesTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace Volmane::HalvernEngine {
namespace {

using Shaper = ComplexOscPartTwo;
using testing::StepPosition;

constexpr uint32_t kVoices = 4;
constexpr size_t kBlock = 128;
constexpr double kPi = 3.14159265358979323846;

// A shaper with its modulation inputs centred, as the instrument sets it up.
std::unique_ptr<Shaper> MakeShaper(float inRate)
{
    auto shaper = std::make_unique<Shaper>();
    for (uint32_t index : {Shaper::kWaveformTypeModulation, Shaper::kWaveformMixModulation,
                           Shaper::kTimbreAmountModulation, Shaper::kTimbreOffsetModulation}) {
        shaper->SetParameter(index, 0.5f);
    }
    shaper->SetSampleRate(inRate);
    return shaper;
}

// Each voice its own path, mix and timbre, and knob moves during the render at blocks that differ
// between the voices (path switches, the mix vactrol lighting and going dark, smoothed timbre).
void Automate(Shaper& ioShaper, uint32_t inVoice, uint32_t inBlock)
{
    if (inBlock == 0) {
        ioShaper.SetParameter(Shaper::kWaveformType, StepPosition(inVoice % 3, 3));
        ioShaper.SetParameter(Shaper::kWaveformMix, 0.3f * static_cast<float>(inVoice));
        ioShaper.SetParameter(Shaper::kTimbreAmount, 0.25f * static_cast<float>(inVoice));
        ioShaper.SetParameter(Shaper::kTimbreOffset, 0.8f - 0.2f * static_cast<float>(inVoice));
        return;
    }
    const uint32_t phase = inBlock + 11 * inVoice;
    if (phase % 37 == 0) {
        ioShaper.SetParameter(Shaper::kWaveformType, StepPosition((phase / 37) % 3, 3));
    }
    if (phase % 23 == 0) {
        ioShaper.SetParameter(Shaper::kWaveformMix, (phase / 23) % 2 == 0 ? 1.0f : 0.0f);
    }
    if (phase % 29 == 0) {
        ioShaper.SetParameter(Shaper::kTimbreAmount, static_cast<float>((phase * 37) % 100) / 99.0f);
        ioShaper.SetParameter(Shaper::kWaveformTypeModulation, static_cast<float>((phase * 13) % 100) / 99.0f);
    }
    if (phase % 31 == 0) {
        ioShaper.SetParameter(Shaper::kTimbreOffset, static_cast<float>((phase * 53) % 100) / 99.0f);
        ioShaper.SetParameter(Shaper::kTimbreAmountModulation, static_cast<float>((phase * 17) % 100) / 99.0f);
    }
    if (phase % 43 == 0) {
        ioShaper.SetParameter(Shaper::kWaveformMixModulation, static_cast<float>((phase * 7) % 100) / 99.0f);
        ioShaper.SetParameter(Shaper::kTimbreOffsetModulation, static_cast<float>((phase * 71) % 100) / 99.0f);
    }
}

// What a voice's core feeds its shaper: a pulse between its rest and a low level, the core's
// ramp, and a timbre voltage; each voice at its own pitch. Voice 3 adds noise bursts and spikes.
using Inputs = std::array<std::vector<float>, Shaper::kInputCount>;

Inputs MakeInputs(uint32_t inVoice, float inRate, size_t inFrames)
{
    Inputs in;
    for (auto& channel : in) {
        channel.resize(inFrames);
    }
    std::mt19937 random(17 + inVoice);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const double pitch = 110.0 * (1.0 + 0.37 * inVoice);
    for (size_t i = 0; i < inFrames; ++i) {
        const double t = static_cast<double>(i) / inRate;
        const double phase = std::fmod(pitch * t * (1.0 + 0.5 * t), 1.0);
        in[0][i] = phase < 0.1 ? -1.6f : 1.752f;
        in[1][i] = static_cast<float>(5.0 * phase - 2.5);
        in[2][i] = static_cast<float>((inVoice == 0 ? 3.0 : -1.0) + 4.0 * std::sin(2.0 * kPi * (0.5 + inVoice) * t));
        if (inVoice == 3 && i % 3000 < 60) {
            in[i % 3][i] = i % 3000 < 5 ? 1.0e5f * unit(random) : 20.0f * unit(random);
        }
    }
    return in;
}

double Rms(const std::vector<float>& inSignal)
{
    double sum = 0.0;
    for (float x : inSignal) {
        sum += static_cast<double>(x) * x;
    }
    return std::sqrt(sum / static_cast<double>(inSignal.size()));
}

// The shapers as the harness runs them, each voice with its own knob moves.
testing::VoiceRig<Shaper> Rig(float inRate, size_t inFrames)
{
    return testing::AutomatedRig<Shaper>([inRate] { return MakeShaper(inRate); },
                                         [=](uint32_t inVoice) { return MakeInputs(inVoice, inRate, inFrames); },
                                         Automate);
}

// Blocks of kBlock over inFrames; an output left unwritten reads NaN.
testing::RenderPlan Plan(size_t inFrames, uint32_t inCount)
{
    testing::RenderPlan plan = testing::Plan(inFrames, testing::FixedBlocks(kBlock), inCount);
    plan.unwritten = std::numeric_limits<float>::quiet_NaN();
    return plan;
}

TEST(ComplexOscPartTwoVoices, FourVoicesSoundAsEachAlone)
{
    // One rate per oversampling factor: 8, 4, 2 and 1.
    for (float rate : {48000.0f, 96000.0f, 192000.0f, 384000.0f}) {
        const size_t frames = static_cast<size_t>(rate * 0.6f);
        const auto run = testing::ExpectSideBySideAsAlone(Rig(rate, frames), Plan(frames, kVoices), 0,
                                                          std::to_string(rate) + " Hz");
        for (uint32_t v = 0; v < kVoices; ++v) {
            EXPECT_GT(Rms(run.alone[v].out[0]), 0.01) << "voice " << v << " at " << rate << " Hz is silent";
        }
    }
}

TEST(ComplexOscPartTwoVoices, ShapersBeyondTheCountAreUntouched)
{
    constexpr float kRate = 48000.0f;
    const size_t frames = 40 * kBlock;
    const testing::VoiceRig<Shaper> rig = Rig(kRate, 2 * frames);
    for (uint32_t count : {2u, 3u}) {
        // The harness sees that a shaper beyond the count wrote nothing; its state did not move
        // either: from here it plays as a shaper that never ran.
        testing::RenderPlan later = Plan(frames, count);
        later.firstFrame = frames;
        later.firstBlock = frames / kBlock;
        const auto beyond = [&](Shaper& ioLeft, Shaper& ioTwin, uint32_t inVoice) {
            testing::ExpectPlaysAsTwin(ioLeft, ioTwin, inVoice, rig.inputs[inVoice], rig.hooks, later,
                                       "count " + std::to_string(count));
        };
        testing::ExpectSideBySideAsAlone(rig, Plan(frames, count), 0, "count " + std::to_string(count),
                                         std::function<void(Shaper&, Shaper&, uint32_t)>(beyond));
    }
}

TEST(ComplexOscPartTwoVoices, ExtremeInputsStayFinite)
{
    const float extremes[] = {1.0e6f, -1.0e6f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              1000.0f, -1000.0f, 0.0f};
    for (float rate : {48000.0f, 192000.0f}) {
        const size_t frames = static_cast<size_t>(rate * 0.2f);
        testing::VoiceRig<Shaper> rig = Rig(rate, frames);
        for (uint32_t v = 0; v < kVoices; ++v) {
            for (size_t i = frames / 4; i < frames / 2; ++i) {
                rig.inputs[v][(i + v) % 3][i] = extremes[(i / (7 + v)) % std::size(extremes)];
            }
        }
        const auto out = testing::RenderRigTogether(rig, Plan(frames, kVoices));
        for (uint32_t v = 0; v < kVoices; ++v) {
            EXPECT_TRUE(testing::AllFinite(out[v].out[0])) << "voice " << v << " at " << rate << " Hz";
        }
    }
}

} // namespace
} // namespace Volmane::HalvernEngine
