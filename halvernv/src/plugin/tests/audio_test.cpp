// The plug-in's sound through the VST3 audio call: in tune at every rate, at every block size,
// clean, following host automation, and robust to what validators throw at it (silence,
// random side-chain input, no input bus, shared buffers, every order of activation, a rate
// change while active, oversized blocks, calls without samples).
#include "PluginTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace plugin_test;

namespace {

constexpr int16 kA4 = 69;

// Plays A4 for the given time in blocks of the given size; the output is checked clean and
// below the clipper's ceiling.
Renderer PlayA4(Plugin& ioPlugin, double inSeconds, int32 inBlock)
{
    Renderer renderer(ioPlugin);
    const int64_t frames = static_cast<int64_t>(inSeconds * ioPlugin.mRate);
    renderer.Run(frames, inBlock, {{0, -1, kA4, 0.8f}});
    EXPECT_TRUE(IsClean(renderer.mLeft));
    EXPECT_TRUE(IsClean(renderer.mRight));
    EXPECT_LE(Peak(renderer.mLeft), kClipCeiling);
    EXPECT_LE(Peak(renderer.mRight), kClipCeiling);
    return renderer;
}

} // namespace

class AtRate : public testing::TestWithParam<double> {};

TEST_P(AtRate, PlaysA4InTune)
{
    const double rate = GetParam();
    Plugin plugin;
    ASSERT_TRUE(plugin.Start(rate, 512));
    const Renderer renderer = PlayA4(plugin, 1.5, 512);
    const size_t from = static_cast<size_t>(0.5 * rate), to = static_cast<size_t>(1.5 * rate);
    ASSERT_GT(Rms(renderer.mLeft, from, to), 1e-3) << "the note is not heard";
    EXPECT_NEAR(FundamentalFrequency(renderer.mLeft, from, to, rate), 440.0, 4.4);
}

INSTANTIATE_TEST_SUITE_P(Rates, AtRate, testing::Values(44100.0, 48000.0, 96000.0));

TEST(Audio, PlaysAtEveryBlockSizeFromOneTo4096)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.Start(48000.0, 4096));
    for (const int32 block : {4096, 1000, 128, 64, 7, 1}) {
        const double seconds = block == 1 ? 0.2 : 0.6;
        Renderer renderer = PlayA4(plugin, seconds, block);
        // Release the note before the next size.
        renderer.Run(4800, 480, {{0, 0, kA4, 0.0f}});
        const size_t frames = static_cast<size_t>(seconds * 48000.0);
        EXPECT_GT(Rms(renderer.mLeft, frames / 2, frames), 1e-3) << "block " << block;
        EXPECT_EQ(renderer.mResult, kResultOk);
    }
}

TEST(Audio, HostAutomationChangesTheSound)
{
    const double rate = 48000.0;
    const int64_t second = static_cast<int64_t>(rate);
    auto render = [&](bool inAutomate) {
        Plugin plugin;
        EXPECT_TRUE(plugin.Start(rate, 480));
        EXPECT_TRUE(plugin.SetHostValue("Output Reverberation Active", 0.0));
        const ParamID volume = plugin.FindParameter("Output Master Volume");
        EXPECT_NE(volume, kNoParamId);
        std::vector<Renderer::Point> points;
        if (inAutomate) {
            // The host moves the master volume down to nothing over the second half second.
            for (int64_t at = second / 2; at <= second; at += 480)
                points.push_back({at, volume, 0.6 * (1.0 - static_cast<double>(at - second / 2) / (second / 2))});
        }
        Renderer renderer(plugin);
        renderer.Run(2 * second, 480, {{0, -1, kA4, 0.8f}}, points);
        return renderer.mLeft;
    };
    const std::vector<float> plain = render(false);
    const std::vector<float> automated = render(true);
    const size_t late = static_cast<size_t>(1.2 * rate), end = static_cast<size_t>(2.0 * rate);
    ASSERT_GT(Rms(plain, late, end), 1e-3);
    EXPECT_LT(Rms(automated, late, end), 0.1 * Rms(plain, late, end));
    // Before the automation started, both played alike.
    EXPECT_NEAR(Rms(automated, 0, second / 2), Rms(plain, 0, second / 2), 0.05 * Rms(plain, 0, second / 2));
}

TEST(Audio, TakesSilenceRandomSideChainOrNoInputBus)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.Start(48000.0, 256));
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (const int32 inputBuses : {1, 0}) {
        Renderer renderer(plugin, inputBuses);
        for (int round = 0; round < 3; ++round) {
            if (inputBuses > 0) {
                for (size_t c = 0; c < 2; ++c)
                    for (int32 i = 0; i < 256; ++i)
                        renderer.mHost.Input(c)[i] = round == 1 ? noise(random) : 0.0f;
            }
            renderer.Run(256 * 20, 256, {{0, 256 * 10, kA4, 0.9f}});
        }
        EXPECT_TRUE(IsClean(renderer.mLeft)) << inputBuses;
        EXPECT_LE(Peak(renderer.mLeft), kClipCeiling);
        EXPECT_EQ(renderer.mResult, kResultOk);
    }
}

TEST(Audio, SurvivesActivationAndProcessingStateInEveryOrder)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.IsMade());
    ASSERT_EQ(plugin.Initialize(), kResultOk);
    ASSERT_EQ(plugin.Setup(48000.0, 256), kResultOk);
    std::vector<int> steps = {0, 1, 2, 3};
    Renderer renderer(plugin);
    do {
        for (const int step : steps) {
            switch (step) {
            case 0: plugin.mComponent->setActive(true); break;
            case 1: plugin.mProcessor->setProcessing(true); break;
            case 2: plugin.mProcessor->setProcessing(false); break;
            default: plugin.mComponent->setActive(false); break;
            }
            renderer.Run(256, 256, {{renderer.mPosition, renderer.mPosition + 128, kA4, 0.8f}});
        }
    } while (std::next_permutation(steps.begin(), steps.end()));
    EXPECT_TRUE(IsClean(renderer.mLeft));
    // Still plays once active again.
    plugin.Activate();
    Renderer after = PlayA4(plugin, 1.0, 256);
    EXPECT_GT(Rms(after.mLeft, 24000, 48000), 1e-3);
}

TEST(Audio, FollowsASampleRateChangeWhileActive)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.Start(48000.0, 512));
    PlayA4(plugin, 0.3, 512);
    // A validator changes the rate without deactivating first.
    ASSERT_EQ(plugin.Setup(96000.0, 512), kResultOk);
    plugin.mRate = 96000.0;
    Renderer renderer(plugin);
    renderer.Run(4800, 480, {{0, 0, kA4, 0.0f}});
    renderer.Run(static_cast<int64_t>(1.5 * 96000), 512, {{renderer.mPosition, -1, kA4, 0.8f}});
    const size_t from = 4800 + 48000, to = 4800 + 144000;
    EXPECT_TRUE(IsClean(renderer.mLeft));
    EXPECT_NEAR(FundamentalFrequency(renderer.mLeft, from, to, 96000.0), 440.0, 4.4);
}

TEST(Audio, RefusesBlocksLongerThan4096SamplesWithSilence)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.Start(48000.0, 4096));
    Renderer renderer(plugin);
    renderer.Run(48000, 512, {{0, -1, kA4, 0.8f}});
    ASSERT_GT(Rms(renderer.mLeft, 24000, 48000), 1e-3);
    Renderer oversized(plugin);
    oversized.Run(4097, 4097);
    EXPECT_EQ(Peak(oversized.mLeft), 0.0f);
    EXPECT_EQ(Peak(oversized.mRight), 0.0f);
    // The next ordinary block plays again.
    Renderer again(plugin);
    again.Run(4800, 480);
    EXPECT_GT(Rms(again.mLeft, 0, 4800), 1e-4);
}

TEST(Audio, SharedInputAndOutputBuffersPlayAsSeparateOnes)
{
    auto render = [](bool inShared) {
        Plugin plugin;
        EXPECT_TRUE(plugin.Start(48000.0, 256));
        EXPECT_TRUE(plugin.SetHostValue("Output Reverberation Active", 0.0));
        Renderer renderer(plugin);
        float* hostInputs[2] = {nullptr, nullptr};
        if (inShared) {
            // The side-chain bus's channels are the output's.
            renderer.mHost.mData.inputs[0].channelBuffers32[0] = renderer.mHost.mData.outputs[0].channelBuffers32[0];
            renderer.mHost.mData.inputs[0].channelBuffers32[1] = renderer.mHost.mData.outputs[0].channelBuffers32[1];
        }
        hostInputs[0] = renderer.mHost.mData.inputs[0].channelBuffers32[0];
        hostInputs[1] = renderer.mHost.mData.inputs[0].channelBuffers32[1];
        renderer.Run(48000, 256, {{0, -1, kA4, 0.8f}});
        EXPECT_EQ(renderer.mHost.mData.inputs[0].channelBuffers32[0], hostInputs[0]);
        EXPECT_EQ(renderer.mHost.mData.inputs[0].channelBuffers32[1], hostInputs[1]);
        return renderer.mLeft;
    };
    const std::vector<float> separate = render(false);
    const std::vector<float> shared = render(true);
    // The block's marker value in the shared input must not reach the engine as side-chain.
    const double level = Rms(separate, 24000, 48000);
    ASSERT_GT(level, 1e-3);
    EXPECT_NEAR(Rms(shared, 24000, 48000), level, 0.05 * level);
}

TEST(Audio, ACallWithoutSamplesPassesItsParameterChanges)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.Start(48000.0, 480));
    const ParamID volume = plugin.FindParameter("Output Master Volume");
    ASSERT_NE(volume, kNoParamId);
    Renderer renderer(plugin);
    renderer.Run(48000, 480, {{0, -1, kA4, 0.8f}});
    const double before = Rms(renderer.mLeft, 24000, 48000);
    ASSERT_GT(before, 1e-3);
    // A parameter-only call (no samples) that silences the master volume.
    renderer.mHost.mChanges.Add(volume, 0, 0.0);
    Steinberg::Vst::ProcessData& data = renderer.mHost.Block(0);
    EXPECT_EQ(plugin.mProcessor->process(data), kResultOk);
    renderer.mHost.Advance();
    const size_t start = renderer.mLeft.size();
    renderer.Run(48000, 480);
    EXPECT_LT(Rms(renderer.mLeft, start + 24000, start + 48000), 0.1 * before);
}
