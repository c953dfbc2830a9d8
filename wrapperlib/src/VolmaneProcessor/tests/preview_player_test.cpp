// The preset preview player with a real MP3 file (tests/data/preview.mp3, made by
// make_preview_fixture.sh): it fades in over 24 audio blocks, folds to mono as the average of
// its channels, fades out from where it is, is released by its timer, and refuses a file that
// is not MP3 with the message the logs are searched for.
#include "MixerTestSupport.h"

#include "wrapperlib/src/VolmaneProcessor/PresetPreviewPlayer.h"

#include "testsupport/LogCapture.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Volmane::WrapperLib;

namespace {

constexpr int32_t kBlock = 128;

// The fixture decoded by the same decoder, as the reference the player's output is held to.
juce::AudioBuffer<float> Decode()
{
    juce::MP3AudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader(
        format.createReaderFor(new juce::FileInputStream(juce::File(WL_PREVIEW_FIXTURE)), true));
    juce::AudioBuffer<float> decoded(2, reader ? static_cast<int>(reader->lengthInSamples) : 0);
    if (reader)
        reader->read(&decoded, 0, decoded.getNumSamples(), 0, true, true);
    return decoded;
}

class PreviewPlayer : public testing::Test {
protected:
    void SetUp() override
    {
        Volmane::JuceVolmaneLib::TestTools::EnsureJuceGui();
        mReference = Decode();
        ASSERT_GT(mReference.getNumSamples(), 40 * kBlock);
    }
    // Opens the fixture and waits until the decoder is well ahead (a hang guard only).
    void Open(PresetPreviewPlayer& ioPlayer, int32_t inFrames = 40 * kBlock)
    {
        ioPlayer.Prepare(kBlock);
        ioPlayer.SetUrl(WL_PREVIEW_FIXTURE);
        ioPlayer.OpenStream(true);
        ASSERT_TRUE(WaitUntil([&] { return ioPlayer.GetBufferedFrames() >= inFrames; }));
    }
    // One audio block into zeroed channels.
    void Mix(PresetPreviewPlayer& ioPlayer, int32_t inChannels)
    {
        for (auto& channel : mOut)
            std::fill(channel.begin(), channel.end(), 0.0f);
        float* pointers[3] = {mOut[0].data(), mOut[1].data(), mOut[2].data()};
        ioPlayer.MixInto(pointers, inChannels, kBlock);
    }
    float Reference(int32_t inChannel, int64_t inSample) const
    {
        return mReference.getSample(inChannel, static_cast<int>(inSample));
    }

    testsupport::LogCapture mLog{"LogInRelease 1\nweb notice\n"};
    juce::AudioBuffer<float> mReference;
    std::vector<float> mOut[3] = {std::vector<float>(kBlock), std::vector<float>(kBlock), std::vector<float>(kBlock)};
};

TEST_F(PreviewPlayer, PreparationUses48kHzAndARampOf24Steps)
{
    PresetPreviewPlayer player;
    player.Prepare(512);
    EXPECT_EQ(player.GetSampleRate(), 48000.0);
    EXPECT_EQ(player.GetRampLength(), 24);
    EXPECT_EQ(player.GetBlockSize(), 512);
}

TEST_F(PreviewPlayer, FadesInOverTwentyFourBlocksOnTheFirstTwoChannels)
{
    PresetPreviewPlayer player;
    player.Prepare(kBlock);
    player.SetUrl(WL_PREVIEW_FIXTURE);
    player.OpenStream(true);
    ASSERT_TRUE(WaitUntil([&] { return player.GetBufferedFrames() >= 40 * kBlock; }));
    for (int32_t block = 0; block < 30; ++block) {
        Mix(player, 3);
        const float gain = block < 24 ? static_cast<float>(block + 1) / 24.0f : 1.0f;
        EXPECT_NEAR(player.GetGain(), gain, 1e-6f) << block;
        for (int32_t i = 0; i < kBlock; ++i) {
            const int64_t sample = static_cast<int64_t>(block) * kBlock + i;
            ASSERT_NEAR(mOut[0][i], gain * Reference(0, sample), 1e-6f) << block << " " << i;
            ASSERT_NEAR(mOut[1][i], gain * Reference(1, sample), 1e-6f) << block << " " << i;
            ASSERT_EQ(mOut[2][i], 0.0f) << "a third channel gets nothing";
        }
    }
    EXPECT_TRUE(player.IsAudible());
    EXPECT_NE(Reference(0, 1000), Reference(1, 1000)) << "the fixture's channels differ";
}

TEST_F(PreviewPlayer, AMonoOutputGetsTheAverageOfBothChannelsTimesTheGain)
{
    PresetPreviewPlayer player;
    player.Prepare(kBlock);
    player.SetUrl(WL_PREVIEW_FIXTURE);
    player.OpenStream(true);
    ASSERT_TRUE(WaitUntil([&] { return player.GetBufferedFrames() >= 30 * kBlock; }));
    for (int32_t block = 0; block < 30; ++block) {
        Mix(player, 1);
        const float gain = block < 24 ? static_cast<float>(block + 1) / 24.0f : 1.0f;
        for (int32_t i = 0; i < kBlock; ++i) {
            const int64_t sample = static_cast<int64_t>(block) * kBlock + i;
            ASSERT_NEAR(mOut[0][i], 0.5f * gain * (Reference(0, sample) + Reference(1, sample)), 1e-6f) << block;
        }
    }
}

TEST_F(PreviewPlayer, StoppingDuringTheFadeInFadesOutFromTheGainReachedAndIsReleased)
{
    PresetPreviewPlayer player;
    player.Prepare(kBlock);
    player.SetUrl(WL_PREVIEW_FIXTURE);
    player.OpenStream(true);
    ASSERT_TRUE(WaitUntil([&] { return player.GetBufferedFrames() >= 40 * kBlock; }));
    for (int32_t block = 0; block < 10; ++block)
        Mix(player, 2);
    const float reached = player.GetGain();
    EXPECT_NEAR(reached, 10.0f / 24.0f, 1e-6f);
    player.OpenStream(false);
    for (int32_t block = 1; block <= 24; ++block) {
        Mix(player, 2);
        EXPECT_NEAR(player.GetGain(), reached - reached * static_cast<float>(block) / 24.0f, 1e-6f) << block;
    }
    EXPECT_EQ(player.GetGain(), 0.0f);
    EXPECT_TRUE(player.IsFinished());
    EXPECT_FALSE(player.IsAudible());
    // The faded-out source is the message thread's: the release timer frees it.
    ASSERT_TRUE(RunMessageLoopUntil([&] { return !player.HasCurrentSource(); }));
    EXPECT_FALSE(player.IsFinished());
    Mix(player, 2);
    for (float sample : mOut[0])
        EXPECT_EQ(sample, 0.0f);
}

TEST_F(PreviewPlayer, OpeningAnotherPreviewWhilePlayingSwitchesWithoutAFade)
{
    PresetPreviewPlayer player;
    Open(player);
    for (int32_t block = 0; block < 30; ++block)
        Mix(player, 2);
    ASSERT_EQ(player.GetGain(), 1.0f);
    player.OpenStream(true); // the same file again, from its start
    ASSERT_TRUE(WaitUntil([&] { return player.GetBufferedFrames() >= 4 * kBlock; }));
    Mix(player, 2);
    EXPECT_EQ(player.GetGain(), 1.0f);
    for (int32_t i = 0; i < kBlock; ++i)
        ASSERT_NEAR(mOut[0][i], Reference(0, i), 1e-6f);
    // The source heard before is released by the timer.
    ASSERT_TRUE(RunMessageLoopUntil([&] { return !player.HasNextSource(); }));
}

TEST_F(PreviewPlayer, AFileThatIsNotMp3IsReportedAndPlaysNothing)
{
    testsupport::TempFolder folder("preview");
    const std::string path = folder.Write("notes.txt", "these are no frames of audio\n").string();
    PresetPreviewPlayer player;
    player.Prepare(kBlock);
    player.SetUrl(path);
    player.OpenStream(true);
    const auto lines = mLog.With("Cannot read audio stream from url ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(path + " | Error code: -1"), std::string::npos) << lines[0];
    Mix(player, 2);
    EXPECT_FALSE(player.HasCurrentSource());
    for (float sample : mOut[0])
        EXPECT_EQ(sample, 0.0f);

    // A file that is not there is silent and tells nothing.
    player.SetUrl(folder.Path().string() + "/missing.mp3");
    player.OpenStream(true);
    EXPECT_EQ(mLog.With("Cannot read audio stream from url ").size(), 1u);
}

} // namespace
