// The wave shaper's voices running side by side: four shapers with different signals and
// settings, run together as the instrument runs them, give bit for bit what each gives alone (at
// every oversampling factor); with fewer voices the shapers beyond the count are left as they
// were; extreme inputs keep every voice finite.

#include "engine/instrument/modules/ComplexOscPartTwo.h"
#include "engine/instrument/tests/ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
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

dsplibv1::ModuleProcessData BlockData(float** inInputs, float** inOutputs, size_t inFrames)
{
    dsplibv1::ModuleProcessData data;
    data.mInputs = inInputs;
    data.mInputCount = Shaper::kInputCount;
    data.mOutputs = inOutputs;
    data.mOutputCount = Shaper::kOutputCount;
    data.mSampleCount = static_cast<int32_t>(inFrames);
    return data;
}

double Rms(const std::vector<float>& inSignal)
{
    double sum = 0.0;
    for (float x : inSignal) {
        sum += static_cast<double>(x) * x;
    }
    return std::sqrt(sum / static_cast<double>(inSignal.size()));
}

bool BitEqual(const std::vector<float>& inA, const std::vector<float>& inB)
{
    return inA.size() == inB.size() && std::memcmp(inA.data(), inB.data(), inA.size() * sizeof(float)) == 0;
}

// Renders a shaper alone through Process over frames inBegin..inEnd (block boundaries).
std::vector<float> RenderAlone(Shaper& ioShaper, uint32_t inVoice, const Inputs& inInputs, size_t inBegin,
                               size_t inEnd)
{
    std::vector<float> out(inEnd - inBegin);
    for (size_t start = inBegin; start < inEnd; start += kBlock) {
        const size_t n = std::min(kBlock, inEnd - start);
        Automate(ioShaper, inVoice, static_cast<uint32_t>(start / kBlock));
        float* inputs[3] = {const_cast<float*>(inInputs[0].data()) + start, const_cast<float*>(inInputs[1].data()) + start,
                            const_cast<float*>(inInputs[2].data()) + start};
        float* outputs[1] = {out.data() + (start - inBegin)};
        dsplibv1::ModuleProcessData data = BlockData(inputs, outputs, n);
        EXPECT_TRUE(ioShaper.Process(data));
    }
    return out;
}

// Renders the first inCount shapers together as the instrument does; the outputs of the others
// stay NaN.
std::array<std::vector<float>, kVoices> RenderTogether(std::array<std::unique_ptr<Shaper>, kVoices>& ioShapers,
                                                       const std::array<Inputs, kVoices>& inInputs, size_t inEnd,
                                                       uint32_t inCount)
{
    std::array<std::vector<float>, kVoices> out;
    for (auto& o : out) {
        o.assign(inEnd, std::numeric_limits<float>::quiet_NaN());
    }
    for (size_t start = 0; start < inEnd; start += kBlock) {
        const size_t n = std::min(kBlock, inEnd - start);
        std::array<std::array<float*, 3>, kVoices> inputs;
        std::array<std::array<float*, 1>, kVoices> outputs;
        std::array<dsplibv1::UnitModule*, kVoices> modules;
        std::array<dsplibv1::ModuleProcessData, kVoices> data;
        for (uint32_t v = 0; v < kVoices; ++v) {
            if (v < inCount) {
                Automate(*ioShapers[v], v, static_cast<uint32_t>(start / kBlock));
            }
            for (uint32_t c = 0; c < 3; ++c) {
                inputs[v][c] = const_cast<float*>(inInputs[v][c].data()) + start;
            }
            outputs[v] = {out[v].data() + start};
            modules[v] = ioShapers[v].get();
            data[v] = BlockData(inputs[v].data(), outputs[v].data(), n);
        }
        EXPECT_TRUE(dsplibv1::UnitModule::ProcessVoices(modules.data(), data.data(), inCount));
    }
    return out;
}

TEST(ComplexOscPartTwoVoices, FourVoicesSoundAsEachAlone)
{
    // One rate per oversampling factor: 8, 4, 2 and 1.
    for (float rate : {48000.0f, 96000.0f, 192000.0f, 384000.0f}) {
        const size_t frames = static_cast<size_t>(rate * 0.6f);
        std::array<Inputs, kVoices> inputs;
        std::array<std::unique_ptr<Shaper>, kVoices> together;
        for (uint32_t v = 0; v < kVoices; ++v) {
            inputs[v] = MakeInputs(v, rate, frames);
            together[v] = MakeShaper(rate);
        }
        const auto out = RenderTogether(together, inputs, frames, kVoices);
        for (uint32_t v = 0; v < kVoices; ++v) {
            auto alone = MakeShaper(rate);
            const std::vector<float> reference = RenderAlone(*alone, v, inputs[v], 0, frames);
            EXPECT_TRUE(BitEqual(out[v], reference)) << "voice " << v << " at " << rate << " Hz";
            EXPECT_GT(Rms(reference), 0.01) << "voice " << v << " at " << rate << " Hz is silent";
        }
    }
}

TEST(ComplexOscPartTwoVoices, ShapersBeyondTheCountAreUntouched)
{
    constexpr float kRate = 48000.0f;
    const size_t frames = 40 * kBlock;
    std::array<Inputs, kVoices> inputs;
    for (uint32_t v = 0; v < kVoices; ++v) {
        inputs[v] = MakeInputs(v, kRate, 2 * frames);
    }
    for (uint32_t count : {2u, 3u}) {
        std::array<std::unique_ptr<Shaper>, kVoices> shapers;
        for (auto& s : shapers) {
            s = MakeShaper(kRate);
        }
        const auto out = RenderTogether(shapers, inputs, frames, count);
        for (uint32_t v = 0; v < kVoices; ++v) {
            if (v < count) {
                auto alone = MakeShaper(kRate);
                EXPECT_TRUE(BitEqual(out[v], RenderAlone(*alone, v, inputs[v], 0, frames))) << "voice " << v;
                continue;
            }
            EXPECT_TRUE(std::all_of(out[v].begin(), out[v].end(), [](float x) { return std::isnan(x); }))
                << "voice " << v << " of " << count << " wrote";
            // Its state did not move: from here it plays as a shaper that never ran.
            auto untouched = MakeShaper(kRate);
            EXPECT_TRUE(BitEqual(RenderAlone(*shapers[v], v, inputs[v], frames, 2 * frames),
                                 RenderAlone(*untouched, v, inputs[v], frames, 2 * frames)))
                << "voice " << v << " of " << count;
        }
    }
}

TEST(ComplexOscPartTwoVoices, ExtremeInputsStayFinite)
{
    const float extremes[] = {1.0e6f, -1.0e6f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              1000.0f, -1000.0f, 0.0f};
    for (float rate : {48000.0f, 192000.0f}) {
        const size_t frames = static_cast<size_t>(rate * 0.2f);
        std::array<Inputs, kVoices> inputs;
        std::array<std::unique_ptr<Shaper>, kVoices> shapers;
        for (uint32_t v = 0; v < kVoices; ++v) {
            inputs[v] = MakeInputs(v, rate, frames);
            for (size_t i = frames / 4; i < frames / 2; ++i) {
                inputs[v][(i + v) % 3][i] = extremes[(i / (7 + v)) % std::size(extremes)];
            }
            shapers[v] = MakeShaper(rate);
        }
        const auto out = RenderTogether(shapers, inputs, frames, kVoices);
        for (uint32_t v = 0; v < kVoices; ++v) {
            EXPECT_TRUE(testing::AllFinite(out[v])) << "voice " << v << " at " << rate << " Hz";
        }
    }
}

} // namespace
} // namespace Volmane::HalvernEngine
