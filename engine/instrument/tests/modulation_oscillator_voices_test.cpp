// The modulation oscillators of several voices run together, one per lane: each voice must sound
// exactly as it does alone, whatever the other voices do, and voices outside the call must not
// move.

#include "engine/instrument/modules/ModulationOscillator.h"

#include "engine/instrument/tests/ModuleTestSupport.h"
#include "engine/parameters/EngineParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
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

class Voice {
public:
    Voice(float inRate, const VoiceSetup& inSetup) : mSetup(inSetup), mRate(inRate)
    {
        ApplyConversions(mModule, ModuleId::ModulationOscillator);
        mModule.SetSampleRate(inRate);
        for (uint32_t k : {MO::kFrequencyAmountModulation, MO::kFrequencyOffsetModulation, MO::kWaveformModulation,
                           MO::kFineModulation}) {
            mModule.SetParameter(k, 0.5f);
        }
        mModule.SetParameter(MO::kRange, StepPosition(inSetup.highRange ? 1 : 0, 2));
        mModule.SetParameter(MO::kKeyboard, StepPosition(inSetup.keyboard ? 1 : 0, 2));
        mModule.SetParameter(MO::kFrequencyOffset, inSetup.offset);
        mModule.SetParameter(MO::kFrequencyAmount, inSetup.amount);
        mModule.SetParameter(MO::kFine, inSetup.fine);
        mModule.SetParameter(MO::kWaveform, StepPosition(inSetup.waveform, 3));
        mModule.SetParameter(MO::kFrequencyOffsetQuantized, StepPosition(40, 73));
    }

    // Inputs and parameter changes of the next inFrames frames.
    dsplibv1::ModuleProcessData Prepare(int32_t inFrames)
    {
        if (mFrame <= mSetup.changeAt && mSetup.changeAt < mFrame + static_cast<size_t>(inFrames)) {
            mModule.SetParameter(mSetup.changeIndex, mSetup.changeValue);
        }
        mKey.resize(static_cast<size_t>(inFrames));
        mFm.resize(static_cast<size_t>(inFrames));
        mOut0.assign(static_cast<size_t>(inFrames), 0.0f);
        mOut1.assign(static_cast<size_t>(inFrames), 0.0f);
        for (size_t i = 0; i < mKey.size(); ++i) {
            mKey[i] = mSetup.key(mFrame + i, mRate);
            mFm[i] = mSetup.fm(mFrame + i, mRate);
        }
        mIns = {mKey.data(), mFm.data()};
        mOuts = {mOut0.data(), mOut1.data()};
        dsplibv1::ModuleProcessData data;
        data.mInputs = mIns.data();
        data.mInputCount = 2;
        data.mOutputs = mOuts.data();
        data.mOutputCount = 2;
        data.mSampleCount = inFrames;
        return data;
    }

    void Finish()
    {
        out0.insert(out0.end(), mOut0.begin(), mOut0.end());
        out1.insert(out1.end(), mOut1.begin(), mOut1.end());
        mFrame += mOut0.size();
    }

    MO mModule;
    std::vector<float> out0, out1;

private:
    VoiceSetup mSetup;
    float mRate;
    size_t mFrame = 0;
    std::vector<float> mKey, mFm, mOut0, mOut1;
    std::array<float*, 2> mIns{}, mOuts{};
};

// Block sizes as the instrument uses them, with odd ones in between.
int32_t BlockSize(size_t inBlock)
{
    static const int32_t kSizes[] = {64, 64, 1, 512, 37, 64, 200, 64};
    return kSizes[inBlock % 8];
}

// inCount voices together through ProcessVoices.
void RenderTogether(std::vector<std::unique_ptr<Voice>>& ioVoices, uint32_t inCount, size_t inFrames)
{
    size_t done = 0;
    for (size_t block = 0; done < inFrames; ++block) {
        const int32_t n = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(BlockSize(block)), inFrames - done));
        dsplibv1::ModuleProcessData data[4];
        dsplibv1::UnitModule* modules[4] = {};
        for (uint32_t v = 0; v < inCount; ++v) {
            data[v] = ioVoices[v]->Prepare(n);
            modules[v] = &ioVoices[v]->mModule;
        }
        ASSERT_TRUE(dsplibv1::UnitModule::ProcessVoices(modules, data, inCount));
        for (uint32_t v = 0; v < inCount; ++v) {
            ioVoices[v]->Finish();
        }
        done += static_cast<size_t>(n);
    }
}

// One voice alone through Process, in the same blocks.
void RenderAlone(Voice& ioVoice, size_t inFrames)
{
    size_t done = 0;
    for (size_t block = 0; done < inFrames; ++block) {
        const int32_t n = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(BlockSize(block)), inFrames - done));
        dsplibv1::ModuleProcessData data = ioVoice.Prepare(n);
        ASSERT_TRUE(ioVoice.mModule.Process(data));
        ioVoice.Finish();
        done += static_cast<size_t>(n);
    }
}

bool SameBits(const std::vector<float>& inA, const std::vector<float>& inB)
{
    return inA.size() == inB.size() && std::memcmp(inA.data(), inB.data(), inA.size() * sizeof(float)) == 0;
}

size_t FirstDifference(const std::vector<float>& inA, const std::vector<float>& inB)
{
    size_t i = 0;
    while (i < inA.size() && i < inB.size() && std::memcmp(&inA[i], &inB[i], sizeof(float)) == 0) {
        ++i;
    }
    return i;
}

// Two, three and four voices together give, bit for bit, what each gives alone; the modules
// beyond the count are left as they were: they go on exactly like twins that never ran.
TEST(ModulationOscillatorVoicesTest, VoicesTogetherSoundAsEachAlone)
{
    const std::vector<VoiceSetup> setups = Setups();
    for (float rate : {48000.0f, 96000.0f, 192000.0f}) {
        for (uint32_t count : {2u, 3u, 4u}) {
            const size_t frames = static_cast<size_t>(rate * 0.5f);
            std::vector<std::unique_ptr<Voice>> together, alone, untouched;
            for (const VoiceSetup& setup : setups) {
                together.push_back(std::make_unique<Voice>(rate, setup));
                alone.push_back(std::make_unique<Voice>(rate, setup));
                untouched.push_back(std::make_unique<Voice>(rate, setup));
            }
            RenderTogether(together, count, frames);
            for (uint32_t v = 0; v < count; ++v) {
                RenderAlone(*alone[v], frames);
                ASSERT_TRUE(testing::AllFinite(together[v]->out0));
                EXPECT_TRUE(SameBits(together[v]->out0, alone[v]->out0) && SameBits(together[v]->out1, alone[v]->out1))
                    << "rate " << rate << " count " << count << " voice " << v << " first difference at "
                    << std::min(FirstDifference(together[v]->out0, alone[v]->out0),
                                FirstDifference(together[v]->out1, alone[v]->out1));
            }
            for (uint32_t v = count; v < 4; ++v) {
                ASSERT_TRUE(together[v]->out0.empty());
                RenderAlone(*together[v], frames / 4);
                RenderAlone(*untouched[v], frames / 4);
                EXPECT_TRUE(SameBits(together[v]->out0, untouched[v]->out0) &&
                            SameBits(together[v]->out1, untouched[v]->out1))
                    << "rate " << rate << " count " << count << " voice " << v;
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
    std::vector<std::unique_ptr<Voice>> together;
    for (const VoiceSetup& setup : setups) {
        together.push_back(std::make_unique<Voice>(rate, setup));
    }
    RenderTogether(together, 4, frames);
    for (uint32_t v = 0; v < 4; ++v) {
        EXPECT_TRUE(testing::AllFinite(together[v]->out0) && testing::AllFinite(together[v]->out1)) << v;
        float peak = 0.0f;
        for (float x : together[v]->out1) {
            peak = std::max(peak, std::fabs(x));
        }
        EXPECT_LT(peak, 100.0f) << v;
        const bool restarted =
            std::find(together[v]->out1.begin(), together[v]->out1.end(), kRestOutput) != together[v]->out1.end();
        EXPECT_EQ(restarted, v == 0 || v == 2) << v;
        Voice alone(rate, setups[v]);
        RenderAlone(alone, frames);
        EXPECT_TRUE(SameBits(together[v]->out0, alone.out0) && SameBits(together[v]->out1, alone.out1)) << v;
    }
}

} // namespace
} // namespace Volmane::HalvernEngine
