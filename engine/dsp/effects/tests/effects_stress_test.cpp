// Every kernel under random parameter changes every block, at the supported rates: loud noise,
// then silence. Output must stay finite and bounded, silence must die out to exactly 0 or below
// -300 dB, and processing must not allocate.

#include "engine/dsp/effects/AlgoReverb.h"
#include "engine/dsp/effects/Chorus.h"
#include "engine/dsp/effects/Compressor.h"
#include "engine/dsp/effects/Degrade.h"
#include "engine/dsp/effects/Delay.h"
#include "engine/dsp/effects/DubDelay.h"
#include "engine/dsp/effects/Flanger.h"
#include "engine/dsp/effects/Overdrive.h"
#include "engine/dsp/effects/ParamEq.h"
#include "engine/dsp/effects/Phaser.h"
#include "engine/dsp/effects/tests/KernelHarness.h"
#include "testsupport/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

#include <cmath>
#include <functional>
#include <memory>
#include <random>

using namespace Volmane::dsplibv1;
using Volmane::dsplibv1::testing::Harness;

namespace {

struct KernelCase {
    const char* mName;
    std::function<std::unique_ptr<UnitModule>()> mCreate;
    uint32_t mChannels;
    // Parameters pinned while the tail decays (values that make the effect die out).
    std::vector<std::pair<uint32_t, float>> mTail;
};

template <typename T>
std::function<std::unique_ptr<UnitModule>()> Make() {
    return [] { return std::make_unique<T>(); };
}

std::vector<KernelCase> Cases() {
    return {
        {"overdrive", Make<OverdriveModule>(), 1, {}},
        {"degrade", Make<DegradeModule>(), 2, {}},
        {"compressor", Make<CompressorModule>(), 2, {}},
        {"dub delay", Make<DubDelayModule>(), 2, {{0, 0.0f}, {2, 0.3f}}},
        {"equaliser", Make<ParamEqModule>(), 2, {}},
        {"flanger", Make<FlangerModule>(), 2, {{1, 0.5f}}},
        {"chorus", Make<ChorusModule>(), 2, {}},
        {"phaser", Make<PhaserModule>(), 2, {{2, 0.0f}, {7, 0.0f}}},
        {"delay", Make<DelayModule>(), 2, {{0, 0.0f}, {3, 0.0f}, {2, 0.0f}, {5, 0.0f}, {8, 0.0f}, {9, 0.0f}}},
        {"reverb", Make<AlgoReverb>(), 2, {{0, 0.0f}}},
    };
}

// One test per sample rate and kernel, so the long runs spread over ctest's parallel jobs.
class EffectsStress : public ::testing::TestWithParam<std::tuple<float, int>> {};

TEST_P(EffectsStress, NoiseAndSilenceUnderRandomParameters) {
    const float rate = std::get<0>(GetParam());
    constexpr int32_t kMaxBlock = 192;
    {
        const KernelCase kernel = Cases().at(static_cast<size_t>(std::get<1>(GetParam())));
        SCOPED_TRACE(kernel.mName);
        std::unique_ptr<UnitModule> module = kernel.mCreate();
        module->SetSampleRate(rate);
        std::mt19937 random(static_cast<unsigned>(rate) + kernel.mChannels);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::uniform_int_distribution<int32_t> blockLength(1, kMaxBlock);
        const uint32_t count = module->GetParameterCount();
        Harness h(kernel.mChannels, kMaxBlock);
        float peak = 0.0f;
        float tailPeak = 0.0f;
        const auto changeParameters = [&] {
            const int changes = 1 + static_cast<int>(unit(random) * 4.0f);
            for (int c = 0; c < changes; ++c) {
                const uint32_t index = static_cast<uint32_t>(unit(random) * count) % count;
                // Grid values as well as arbitrary ones (sync tables, switches, ends).
                const float value = unit(random) < 0.3f ? std::round(unit(random) * 16.0f) / 16.0f : unit(random);
                module->SetParameter(index, value);
            }
        };
        testsupport::ScopedAllocationCounter allocations;
        allocations.Pause(); // only the blocks count
        const auto run = [&](bool inNoise, bool inRandomParameters, float* outPeak) {
            if (inRandomParameters) {
                changeParameters();
            }
            const int32_t n = blockLength(random);
            for (uint32_t c = 0; c < kernel.mChannels; ++c) {
                for (int32_t i = 0; i < n; ++i) {
                    h.mIn[c][i] = inNoise ? 20.0f * unit(random) - 10.0f : 0.0f;
                }
            }
            allocations.Resume();
            const bool done = h.RunBlock(*module, n, 60.0f + 200.0f * unit(random));
            allocations.Pause();
            ASSERT_TRUE(done);
            float blockPeak = 0.0f;
            for (uint32_t c = 0; c < kernel.mChannels; ++c) {
                for (int32_t i = 0; i < n; ++i) {
                    ASSERT_TRUE(std::isfinite(h.mOut[c][i]));
                    blockPeak = std::max(blockPeak, std::fabs(h.mOut[c][i]));
                }
            }
            *outPeak = blockPeak;
            peak = std::max(peak, blockPeak);
        };
        // Ten seconds of noise at +-10, then ten of silence, both under random parameters.
        const int64_t noiseFrames = static_cast<int64_t>(10.0 * rate);
        const int64_t silenceFrames = static_cast<int64_t>(10.0 * rate);
        float blockPeak = 0.0f;
        for (int64_t done = 0; done < noiseFrames; done += kMaxBlock / 2) {
            run(true, true, &blockPeak);
        }
        for (int64_t done = 0; done < silenceFrames; done += kMaxBlock / 2) {
            run(false, true, &blockPeak);
        }
        // Tail: silence with the parameters that keep the effect alive pinned; it must die out.
        for (const auto& [index, value] : kernel.mTail) {
            module->SetParameter(index, value);
        }
        int quietBlocks = 0;
        for (int64_t done = 0; done < static_cast<int64_t>(2.0 * rate) && quietBlocks < 64; done += kMaxBlock / 2) {
            run(false, false, &blockPeak);
            quietBlocks = blockPeak == 0.0f || blockPeak < 1e-15f ? quietBlocks + 1 : 0;
            tailPeak = blockPeak;
        }
        EXPECT_EQ(allocations.Count(), 0);
        // Loose on purpose: the degrade's eight-pole filter normalises only at its input, so a
        // jump of "post-filt" towards a pole near 1 (192 kHz) rings up transiently (seen: 2e4).
        EXPECT_LT(peak, 1.0e5f);
        EXPECT_GE(quietBlocks, 64) << "tail still at " << tailPeak;
        EXPECT_TRUE(tailPeak == 0.0f || tailPeak < 1e-15f) << tailPeak;
    }
}

INSTANTIATE_TEST_SUITE_P(RatesAndKernels, EffectsStress,
                         ::testing::Combine(::testing::Values(44100.0f, 48000.0f, 96000.0f, 192000.0f),
                                            ::testing::Range(0, static_cast<int>(Cases().size()))),
                         [](const ::testing::TestParamInfo<EffectsStress::ParamType>& info) {
                             std::string name = Cases().at(static_cast<size_t>(std::get<1>(info.param))).mName;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name + "_" + std::to_string(static_cast<int>(std::get<0>(info.param))) + "Hz";
                         });

} // namespace
