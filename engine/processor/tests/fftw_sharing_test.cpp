// The engine library shares FFTW with whatever else the process holds (the host, other
// plug-ins). This executable is such a user: it links FFTW itself and keeps a plan of its own
// across a load and an unload of the engine. Unloading the engine releases the engine's plans
// only: this user's plan keeps working and the planner's accumulated knowledge (its wisdom)
// stays. Without another user, the unload releases FFTW's planner too; the leak checker of the
// sanitizer build sees to that in the other executables of this folder.

#include "tools/testhost/EngineHost.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Volmane::TestHost::EngineHost;

constexpr int kSize = 2048;

// Runs the engine the way the plug-in does (its reverb plans its transforms when it gets a
// sample rate) and unloads it again.
void LoadRunAndUnloadTheEngine()
{
    EngineHost host;
    std::string error;
    ASSERT_TRUE(host.Load(HALVERNV_PROCESSOR_PATH, error)) << error;
    ASSERT_TRUE(host.CreateProcessor(error)) << error;
    ASSERT_TRUE(host.SetSampleRate(48000.0f, error)) << error;
    std::vector<float> left(host.GetBlockSize()), right(host.GetBlockSize());
    ASSERT_TRUE(host.ProcessBlock({{0x90, 60, 100}}, left.data(), right.data(), host.GetBlockSize()));
    host.Unload();
}

TEST(FftwSharedWithTheEngine, UnloadingTheEngineLeavesOtherUsersPlansAndWisdom)
{
    float* samples = fftwf_alloc_real(kSize);
    fftwf_complex* bins = fftwf_alloc_complex(kSize / 2 + 1);
    ASSERT_NE(samples, nullptr);
    ASSERT_NE(bins, nullptr);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(kSize, samples, bins, FFTW_MEASURE);
    ASSERT_NE(plan, nullptr);
    // What the planner learnt while measuring lets the same problem be planned again from
    // wisdom alone.
    fftwf_plan fromWisdom = fftwf_plan_dft_r2c_1d(kSize, samples, bins, FFTW_MEASURE | FFTW_WISDOM_ONLY);
    ASSERT_NE(fromWisdom, nullptr);
    fftwf_destroy_plan(fromWisdom);

    LoadRunAndUnloadTheEngine();
    LoadRunAndUnloadTheEngine(); // a second load starts from what the first one left

    // The plan of this user still transforms: an impulse has a flat spectrum.
    for (int i = 0; i < kSize; ++i) {
        samples[i] = i == 0 ? 1.0f : 0.0f;
    }
    fftwf_execute(plan);
    for (int k = 0; k <= kSize / 2; ++k) {
        EXPECT_FLOAT_EQ(bins[k][0], 1.0f) << "bin " << k;
        EXPECT_FLOAT_EQ(bins[k][1], 0.0f) << "bin " << k;
    }
    // And the planner kept its wisdom.
    fromWisdom = fftwf_plan_dft_r2c_1d(kSize, samples, bins, FFTW_MEASURE | FFTW_WISDOM_ONLY);
    EXPECT_NE(fromWisdom, nullptr);
    if (fromWisdom != nullptr) {
        fftwf_destroy_plan(fromWisdom);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(samples);
    fftwf_free(bins);
}

} // namespace
