// The modulation oscillators of several voices run together, one per lane: each voice must sound
// exactly as it does alone, whatever the other voices do, and voices outside the call must not
// move.

#include "engine/instrument/modules/ModulationOscillator.h"

#include "engine/instrument/tests/ModuleTestSupport.h"
#include "engine/instrument/tests/VoicesTestSupport.h"
#include "engine/parameters/EngineParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace Volmane::HalvernEngine {
namespace {

using testing::ApplyConversions;
using testing::StepPosition;

using MO = ModulationOscillator;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Output 1 of a voice that starts again from rest.
constexpr float kRestOutput = 5.4783583f;

struct VoiceSetup {
    bool highRange;
    bool keyboard;
    float offset;
    float amount;
    float fine;
    uint32_t waveform;
    // Key voltage and frequency modulation at a frame (rate in Hz).
    std::function<float(size_t, float)> key;
    std::function<float(size_t, float)> fm;
    // A parameter change at a frame, for the voices that get one mid-render.
    size_t changeAt;
    uint32_t changeIndex;
    float changeValue;
};

float Sine(size_t inFrame, float inRate, float inHz)
{
    return std::sin(6.2831853f * inHz * static_cast<float>(inFrame) / inRate);
}

// Settings and inputs as different as the voices of the instrument get.
std::vector<VoiceSetup> Setups()
{
    return {
        // A played triangle: key steps, audio-rate modulation; the offset pot glides mid-render.
        {true, true, 0.5f, 0.6f, 0.0f, 0,
         [](size_t n, float r) { return (n / static_cast<size_t>(r * 0.1f)) % 2 == 0 ? 1.2f : 3.0f; },
         [](size_t n, float r) { return 4.0f * Sine(n, r, 330.0f); }, 9000, MO::kFrequencyOffset, 0.8f},
        // A square in the low range with a slow sweep; the waveform flips to the sawtooth.
        {false, false, 0.9f, 0.3f, 0.7f, 1,
         [](size_t n, float r) { return 5.0f * Sine(n, r, 0.5f); },
         [](size_t n, float r) { return 8.0f * Sine(n, r, 3.0f); }, 15000, MO::kWaveform, StepPosition(2, 3)},
        // A fast sawtooth with a deep modulation, quantised offset switched on mid-render.
        {true, false, 0.95f, 1.0f, 0.3f, 2,
         [](size_t, float) { return 0.0f; },
         [](size_t n, float r) { return 15.0f * Sine(n, r, 1700.0f); }, 5000, MO::kFrequencyOffsetIsQuantized,
         StepPosition(1, 2)},
        // A voice fed silence, its range switched mid-render.
        {true, true, 0.2f, 0.0f, 1.0f, 0, [](size_t, float) { return 0.0f; }, [](size_t, float) { return 0.0f; },
         12000, MO::kRange, StepPosition(0, 2)},
    };
}

std::unique_ptr<MO> MakeOscillator(float inRate, const VoiceSetup& inSetup)
{
    auto module = std::make_unique<MO>();
    ApplyConversions(*module, ModuleId::ModulationOscillator);
    module->SetSampleRate(inRate);
    for (uint32_t k : {MO::kFrequencyAmountModulation, MO::kFrequencyOffsetModulation, MO::kWaveformModulation,
                       MO::kFineModulation}) {
        module->SetParameter(k, 0.5f);
    }
    module->SetParameter(MO::kRange, StepPosition(inSetup.highRange ? 1 : 0, 2));
    module->SetParameter(MO::kKeyboard, StepPosition(inSetup.keyboard ? 1 : 0, 2));
    module->SetParameter(MO::kFrequencyOffset, inSetup.offset);
    module->SetParameter(MO::kFrequencyAmount, inSetup.amount);
    module->SetParameter(MO::kFine, inSetup.fine);
    module->SetParameter(MO::kWaveform, StepPosition(inSetup.waveform, 3));
    module->SetParameter(MO::kFrequencyOffsetQuantized, StepPosition(40, 73));
    return module;
}

// The voices as the harness runs them: key and frequency modulation from the setups, each
// voice's parameter change in the block that holds its frame, in block sizes as the instrument
// uses them, with odd ones in between.
testing::VoiceRig<MO> Rig(float inRate, const std::vector<VoiceSetup>& inSetups, size_t inFrames)
{
    testing::VoiceRig<MO> rig;
    rig.make = [inRate, inSetups](uint32_t inVoice) { return MakeOscillator(inRate, inSetups[inVoice]); };
    for (const VoiceSetup& setup : inSetups) {
        testing::Signals in(2, std::vector<float>(inFrames));
        for (size_t i = 0; i < inFrames; ++i) {
            in[0][i] = setup.key(i, inRate);
            in[1][i] = setup.fm(i, inRate);
        }
        rig.inputs.push_back(std::move(in));
    }
    rig.hooks.beforeBlock = [inSetups](MO& ioModule, const testing::VoiceBlock& inAt) {
        const VoiceSetup& setup = inSetups[inAt.voice];
        if (inAt.start <= setup.changeAt && setup.changeAt < inAt.start + inAt.frames) {
            ioModule.SetParameter(setup.changeIndex, setup.changeValue);
        }
    };
    return rig;
}

testing::RenderPlan Plan(size_t inFrames, uint32_t inCount)
{
    return testing::Plan(inFrames, testing::CycledBlocks({64, 64, 1, 512, 37, 64, 200, 64}), inCount);
}

// Two, three and four voices together give, bit for bit, what each gives alone; the modules
// beyond the count are left as they were: they go on exactly like twins that never ran.
TEST(ModulationOscillatorVoicesTest, VoicesTogetherSoundAsEachAlone)
{
    const std::vector<VoiceSetup> setups = Setups();
    for (float rate : {48000.0f, 96000.0f, 192000.0f}) {
        for (uint32_t count : {2u, 3u, 4u}) {
            const size_t frames = static_cast<size_t>(rate * 0.5f);
            const auto run = testing::ExpectSideBySideAsAlone(
                Rig(rate, setups, frames), Plan(frames, count), frames / 4,
                "rate " + std::to_string(rate) + " count " + std::to_string(count));
            for (uint32_t v = 0; v < count; ++v) {
                ASSERT_TRUE(testing::AllFinite(run.together[v].out[0]));
            }
        }
    }
}

// Degenerate inputs drive a voice's circuit out of range: it starts again from rest and its
// output stays finite, while the voices beside it are not disturbed by a single bit.
TEST(ModulationOscillatorVoicesTest, ExtremeInputsStayInTheirLane)
{
    const float rate = 48000.0f;
    const size_t frames = 24000;
    std::vector<VoiceSetup> setups = Setups();
    // Voices 0 and 2 get the extremes, in turns: rail voltages, huge values, infinities, NaN.
    const auto extreme = [](size_t n, float) {
        switch (n / 3000 % 4) {
        case 0:
            return n % 2 == 0 ? 15.0f : -15.0f;
        case 1:
            return n % 7 == 0 ? 1e30f : -1e6f;
        case 2:
            return n % 50 == 0 ? kNaN : 3.0f;
        default:
            return n % 50 == 0 ? -kInf : (n % 50 == 25 ? kInf : -2.0f);
        }
    };
    setups[0].key = extreme;
    setups[2].fm = extreme;
    const auto run = testing::ExpectSideBySideAsAlone(Rig(rate, setups, frames), Plan(frames, 4), 0, "extremes");
    for (uint32_t v = 0; v < 4; ++v) {
        const testing::Signals& out = run.together[v].out;
        EXPECT_TRUE(testing::AllFinite(out[0]) && testing::AllFinite(out[1])) << v;
        float peak = 0.0f;
        for (float x : out[1]) {
            peak = std::max(peak, std::fabs(x));
        }
        EXPECT_LT(peak, 100.0f) << v;
        const bool restarted = std::find(out[1].begin(), out[1].end(), kRestOutput) != out[1].end();
        EXPECT_EQ(restarted, v == 0 || v == 2) << v;
    }
}

} // namespace
} // namespace Volmane::HalvernEngine
