// The pulser's voices running side by side: four pulsers in different modes, with different
// signals, settings and host transports, run together as the instrument runs them, give bit for
// bit what each gives alone (both outputs, "LedOut" and "OutTrigger"); with fewer voices the
// pulsers beyond the count are left as they were; extreme inputs keep every voice finite. The
// remembered omega of the block loops (shared with the envelope) gives, bit for bit, the omega.

#include "engine/dsplibv1/WrightOmega.h"
#include "engine/instrument/modules/Pulser.h"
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
        if (inExtreme) {
            static constexpr float kSpikes[] = {1.0e4f, -1.0e4f, std::numeric_limits<float>::infinity(),
                                                -std::numeric_limits<float>::infinity(),
                                                std::numeric_limits<float>::quiet_NaN()};
            for (uint32_t k = 0; k < Pulser::kInputCount; ++k) {
                if ((i + 97 * k) % 3001 < 5) {
                    in[k][i] = kSpikes[(i + k) % 5];
                }
            }
        }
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

// What a pulser gave: both outputs, and "LedOut" and "OutTrigger" after each block.
struct Rendered {
    std::vector<float> out0, out1, led, trigger;

    static bool Same(const std::vector<float>& inA, const std::vector<float>& inB)
    {
        return inA.size() == inB.size() &&
               (inA.empty() || std::memcmp(inA.data(), inB.data(), inA.size() * sizeof(float)) == 0);
    }
    bool operator==(const Rendered& inOther) const
    {
        return Same(out0, inOther.out0) && Same(out1, inOther.out1) && Same(led, inOther.led) &&
               Same(trigger, inOther.trigger);
    }
};

// Renders inCount pulsers (voices inFirst...) in blocks of inBlock, together through
// ProcessVoices or each alone through Process.
std::vector<Rendered> Render(Pulser* const* inPulsers, uint32_t inFirst, uint32_t inCount, const Inputs* inInputs,
                             size_t inFrames, size_t inBlock, float inRate, bool inTogether)
{
    std::vector<Rendered> result(inCount);
    std::vector<std::array<float, 512>> outputs(2 * inCount);
    for (size_t start = 0, block = 0; start < inFrames; start += inBlock, ++block) {
        const size_t n = std::min(inBlock, inFrames - start);
        std::array<std::array<float*, Pulser::kInputCount>, kVoices> ins{};
        std::array<std::array<float*, Pulser::kOutputCount>, kVoices> outs{};
        std::array<dsplibv1::ModuleProcessData, kVoices> data{};
        std::array<dsplibv1::UnitModule*, kVoices> modules{};
        for (uint32_t v = 0; v < inCount; ++v) {
            const uint32_t voice = inFirst + v;
            Automate(*inPulsers[v], voice, static_cast<uint32_t>(block));
            for (uint32_t k = 0; k < Pulser::kInputCount; ++k) {
                ins[v][k] = const_cast<float*>(inInputs[v][k].data()) + start;
            }
            outs[v] = {outputs[2 * v].data(), outputs[2 * v + 1].data()};
            data[v].mInputs = ins[v].data();
            data[v].mInputCount = voice == 1 ? 3 : Pulser::kInputCount; // one voice without input 3
            data[v].mOutputs = outs[v].data();
            data[v].mOutputCount = voice == 2 ? 1 : Pulser::kOutputCount; // one without output 1
            data[v].mSampleCount = static_cast<int32_t>(n);
            Transport(data[v], voice, static_cast<uint32_t>(block), start, inRate);
            modules[v] = inPulsers[v];
        }
        if (inTogether) {
            EXPECT_TRUE(dsplibv1::UnitModule::ProcessVoices(modules.data(), data.data(), inCount));
        } else {
            for (uint32_t v = 0; v < inCount; ++v) {
                EXPECT_TRUE(inPulsers[v]->Process(data[v]));
            }
        }
        for (uint32_t v = 0; v < inCount; ++v) {
            Rendered& r = result[v];
            r.out0.insert(r.out0.end(), outputs[2 * v].begin(), outputs[2 * v].begin() + static_cast<long>(n));
            if (data[v].mOutputCount > 1) {
                r.out1.insert(r.out1.end(), outputs[2 * v + 1].begin(), outputs[2 * v + 1].begin() + static_cast<long>(n));
            }
            r.led.push_back(inPulsers[v]->GetParameterValue(Pulser::kLedOut));
            r.trigger.push_back(inPulsers[v]->GetParameterValue(Pulser::kOutTrigger));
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
TEST(PulserVoices, SideBySideIsBitIdenticalToEachVoiceAlone)
{
    const Case cases[] = {
        {48000.0f, 64, 4, false}, {96000.0f, 37, 4, false}, {192000.0f, 512, 4, false},
        {48000.0f, 48, 4, true},  {48000.0f, 1, 3, false},  {96000.0f, 128, 2, true},
    };
    for (const Case& c : cases) {
        const size_t frames = static_cast<size_t>(c.rate * 1.5f);
        std::array<std::unique_ptr<Pulser>, kVoices> together, alone, untouchedTwin;
        std::array<Pulser*, kVoices> togetherPtr{}, alonePtr{};
        std::array<Inputs, kVoices> inputs;
        for (uint32_t v = 0; v < kVoices; ++v) {
            together[v] = MakePulser(c.rate);
            alone[v] = MakePulser(c.rate);
            untouchedTwin[v] = MakePulser(c.rate);
            togetherPtr[v] = together[v].get();
            alonePtr[v] = alone[v].get();
            inputs[v] = MakeInputs(v, c.rate, frames, c.extreme);
        }
        const auto side = Render(togetherPtr.data(), 0, c.count, inputs.data(), frames, c.block, c.rate, true);
        for (uint32_t v = 0; v < c.count; ++v) {
            const auto solo = Render(&alonePtr[v], v, 1, &inputs[v], frames, c.block, c.rate, false);
            EXPECT_TRUE(side[v] == solo[0]) << "rate " << c.rate << " block " << c.block << " voice " << v;
        }
        for (uint32_t v = c.count; v < kVoices; ++v) {
            Pulser* const left = together[v].get();
            Pulser* const twin = untouchedTwin[v].get();
            const auto a = Render(&left, v, 1, &inputs[v], frames / 4, c.block, c.rate, false);
            const auto b = Render(&twin, v, 1, &inputs[v], frames / 4, c.block, c.rate, false);
            EXPECT_TRUE(a[0] == b[0]) << "untouched voice " << v << " of " << c.count;
        }
    }
}

// Spikes of ±10 kV, infinities and NaN on every input of every voice, all modes: every output
// sample and the published values stay finite, and the pulse stays within its rails.
TEST(PulserVoices, ExtremeInputsKeepEveryVoiceFinite)
{
    const float rate = 48000.0f;
    const size_t frames = 96000;
    std::array<std::unique_ptr<Pulser>, kVoices> pulsers;
    std::array<Pulser*, kVoices> ptr{};
    std::array<Inputs, kVoices> inputs;
    for (uint32_t v = 0; v < kVoices; ++v) {
        pulsers[v] = MakePulser(rate);
        ptr[v] = pulsers[v].get();
        inputs[v] = MakeInputs(v, rate, frames, true);
    }
    const auto side = Render(ptr.data(), 0, kVoices, inputs.data(), frames, 64, rate, true);
    for (uint32_t v = 0; v < kVoices; ++v) {
        EXPECT_TRUE(testing::AllFinite(side[v].out0)) << v;
        EXPECT_TRUE(testing::AllFinite(side[v].out1)) << v;
        EXPECT_TRUE(testing::AllFinite(side[v].led)) << v;
        EXPECT_TRUE(testing::NoSubnormal(side[v].out0)) << v;
        for (float x : side[v].out0) {
            ASSERT_LE(std::fabs(x), 13.0f) << v;
        }
    }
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
