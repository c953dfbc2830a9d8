// The multi-slot mixer over fake engines driven by VST3 process data: the main slot alone, part
// slots feeding it (on the audio thread and on the worker), refused blocks, slots the controller
// holds, engine swaps with their fades, the timing figures and the CPU load.
#include "MixerTestSupport.h"

#include "basictools/perf/PerfLogger.h"
#include "testsupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Volmane::WrapperLib;

namespace {

FakeEngine::Config Copying(int32_t inInputs = 2)
{
    FakeEngine::Config config;
    config.mInputs = inInputs;
    config.mBehaviour = FakeEngine::kCopyInput;
    return config;
}

FakeEngine::Config Silent()
{
    FakeEngine::Config config;
    config.mInputs = 2;
    config.mBehaviour = FakeEngine::kNoOp;
    return config;
}

class Mixer : public testing::Test {
protected:
    void Build(const FakeEngine::Config& inConfig, int32_t inParts = 0)
    {
        mRig = std::make_unique<FakeMixerRig>(inConfig, inParts);
        MakeFakeTable(8);
        mRig->SetUpData();
        mRig->Start();
    }
    // The host's main input: sample i of the whole stream is inValue(i).
    void FillInput(int32_t inSamples, const std::function<float(int64_t)>& inValue)
    {
        for (int32_t i = 0; i < inSamples; ++i) {
            mHost.Input(0)[i] = inValue(mPosition + i);
            mHost.Input(1)[i] = -inValue(mPosition + i);
        }
    }
    bool Run(int32_t inSamples, float inMarker = 0.0f)
    {
        const bool result = mRig->mMixer->Process(mHost.Block(inSamples, inMarker), mSwap);
        mPosition += inSamples;
        mHost.Advance();
        return result;
    }
    ProcessDataManager& Data() { return *mRig->mData; }
    PlugInsMixer& TheMixer() { return *mRig->mMixer; }

    testsupport::LogCapture mLog{"LogInRelease 1\nprocess notice\ninit notice\n"};
    std::unique_ptr<FakeMixerRig> mRig;
    vst3test::HostBlock mHost{1};
    EngineSwapState mSwap;
    int64_t mPosition = 0;
};

TEST_F(Mixer, OneSlotRendersStraightIntoTheHostOutputWithoutAWorker)
{
    Build(Copying());
    EXPECT_FALSE(TheMixer().HasWorker());
    auto signal = [](int64_t inSample) { return static_cast<float>(inSample % 97) / 97.0f; };
    std::vector<float> left;
    for (int block = 0; block < 4; ++block) {
        FillInput(128, signal);
        ASSERT_TRUE(Run(128, 0.5f));
        left.insert(left.end(), mHost.Output(0), mHost.Output(0) + 128);
        EXPECT_EQ(mHost.Output(1)[100], -mHost.Output(0)[100]);
    }
    // The engine block (48 samples) late, sample for sample.
    for (size_t i = 48; i < left.size(); ++i)
        ASSERT_FLOAT_EQ(left[i], signal(static_cast<int64_t>(i) - 48)) << i;
    for (int32_t b = 0; b < PlugInsMixer::kScratchBuffers; ++b)
        EXPECT_EQ(TheMixer().GetScratchBuffer(b)[10], 0.0f) << "no scratch buffer used with one slot";
}

TEST_F(Mixer, ABlockOfMoreThan4096SamplesIsSilentAndReportedOnce)
{
    Build(Copying());
    FillInput(4096, [](int64_t) { return 0.25f; });
    EXPECT_TRUE(Run(4096)) << "4096 samples are accepted";
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(Run(4097, 0.5f));
        for (int32_t s = 0; s < 4097; ++s)
            ASSERT_EQ(mHost.Output(0)[s], 0.0f) << s;
    }
    Data().timerCallback();
    Data().timerCallback();
    EXPECT_EQ(mLog.With("PlugInsMixer : the requested buffer period is too high : 4097").size(), 1u);
}

TEST_F(Mixer, ASlotTheControllerHoldsIsSkippedWithSilenceAndItsGuardKept)
{
    Build(Copying());
    FillInput(128, [](int64_t) { return 0.25f; });
    ASSERT_TRUE(Run(128));
    FakeEngine::FakeProcessor& fake = mRig->Fake(mRig->Slot(0));
    const int32_t blocks = fake.mBlocks;
    mRig->mManager->SetSlotLocked(true, 0); // the audio thread is not in a block: no wait
    EXPECT_EQ(mRig->mManager->GetSlotGuard(0), 2);
    EXPECT_FALSE(Run(128, 0.5f));
    for (int32_t s = 0; s < 128; ++s)
        ASSERT_EQ(mHost.Output(0)[s], 0.0f);
    EXPECT_EQ(fake.mBlocks, blocks) << "the engine was not run";
    EXPECT_EQ(mRig->mManager->GetSlotGuard(0), 2) << "the controller's guard is not the mixer's to free";
    TheMixer().SetProcessing(false);
    EXPECT_EQ(mRig->mManager->GetSlotGuard(0), 2) << "nor the stopping's";
    TheMixer().SetProcessing(true);
    mRig->mManager->SetSlotLocked(false, 0);
    EXPECT_TRUE(Run(128));
    EXPECT_EQ(fake.mBlocks, blocks + 3);
    EXPECT_EQ(mRig->mManager->GetSlotGuard(0), 0);
}

TEST_F(Mixer, PlayingBothTheOldEngineHearsOnlyNoteOffsAndFadesOutByTheStep)
{
    Build(Silent());
    mRig->PutEngine(mRig->OldSlot(0), Copying());
    FakeEngine::FakeProcessor& current = mRig->Fake(mRig->Slot(0));
    FakeEngine::FakeProcessor& old = mRig->Fake(mRig->OldSlot(0));
    mSwap.mSwapKind = EngineSwapState::kPlayBoth;
    mSwap.mSlotSwap[0] = EngineSwapState::kBoth;
    mSwap.mFadeState[0] = 1;
    mSwap.mFadeGain[0] = 1.0f;
    const float step = 1.0f / 1024.0f;
    mSwap.mFadeStep1 = step;

    std::vector<float> left;
    for (int block = 0; block < 12; ++block) {
        FillInput(128, [](int64_t) { return 1.0f; });
        if (block == 1)
            mHost.mEvents.NoteOn(5, 60, 0.8f);
        if (block == 3)
            mHost.mEvents.NoteOff(7, 60);
        const float gain = mSwap.mFadeGain[0];
        ASSERT_TRUE(Run(128, 0.5f));
        // The controller's part: the gain falls by the block's length.
        mSwap.mFadeGain[0] = std::max(0.0f, gain - 128 * step);
        left.insert(left.end(), mHost.Output(0), mHost.Output(0) + 128);
    }
    // The new engine writes nothing: what sounds is the old one, one engine block late,
    // faded sample by sample from 1 down to 0 and silent after.
    for (size_t i = 48; i < left.size(); ++i)
        ASSERT_NEAR(left[i], std::max(0.0f, 1.0f - static_cast<float>(i) * step), 1e-5f) << i;
    ASSERT_GT(old.mMidiCallCount, 0);
    for (int32_t i = 0; i < old.mMidiCallCount; ++i)
        EXPECT_EQ(old.mMidiCalls[i].mBytes[0], 0x80) << "only note-offs reach the old engine";
    ASSERT_EQ(current.mMidiCallCount, 2);
    EXPECT_EQ(current.mMidiCalls[0].mBytes[0], 0x90);
    EXPECT_EQ(current.mMidiCalls[1].mBytes[0], 0x80);
    EXPECT_EQ(mRig->mManager->GetOldSlotGuard(0), 0);
}

TEST_F(Mixer, PlayingBothTheOldEngineStartsFadingWhenItsLastHeldNoteIsReleased)
{
    Build(Silent());
    mRig->PutEngine(mRig->OldSlot(0), Copying());
    mSwap.mSwapKind = EngineSwapState::kPlayBoth;
    mSwap.mSlotSwap[0] = EngineSwapState::kBoth;
    mSwap.mHeldNotes.Press(60);
    FillInput(128, [](int64_t) { return 1.0f; });
    ASSERT_TRUE(Run(128));
    EXPECT_EQ(mSwap.mFadeState[0], 0) << "a note is still held on the old engine";
    mHost.mEvents.NoteOff(3, 60);
    FillInput(128, [](int64_t) { return 1.0f; });
    ASSERT_TRUE(Run(128));
    EXPECT_EQ(mSwap.mHeldNotes.mCount, 0);
    EXPECT_EQ(mSwap.mFadeState[0], 2);
    EXPECT_EQ(mSwap.mFadeGain[0], 1.0f);
}

TEST_F(Mixer, HeldTheNewEngineTakesOnlyParametersAndTheFirstNoteHandsOver)
{
    Build(Silent());
    mRig->PutEngine(mRig->OldSlot(0), Copying());
    FakeEngine::FakeProcessor& current = mRig->Fake(mRig->Slot(0));
    FakeEngine::FakeProcessor& old = mRig->Fake(mRig->OldSlot(0));
    mSwap.mSwapKind = EngineSwapState::kSwitchAtFirstNote;
    mSwap.mSlotSwap[0] = EngineSwapState::kHeld;
    const int32_t currentBlocks = current.mBlocks;

    mHost.mChanges.Add(2, 0, 0.625);
    FillInput(128, [](int64_t) { return 1.0f; });
    ASSERT_TRUE(Run(128, 0.5f));
    EXPECT_EQ(current.mBlocks, currentBlocks) << "the held engine is not run";
    EXPECT_FLOAT_EQ(current.mValues[2], 0.625f) << "but it gets the parameters";
    EXPECT_EQ(mHost.Output(0)[100], 1.0f) << "the old engine sounds alone";
    EXPECT_EQ(mSwap.mFadeState[0], 0);

    mHost.mEvents.NoteOn(10, 64, 0.5f);
    FillInput(128, [](int64_t) { return 1.0f; });
    ASSERT_TRUE(Run(128));
    EXPECT_EQ(old.mMidiCallCount, 0) << "the first note is kept for the new engine";
    EXPECT_EQ(mSwap.mFadeState[0], 1) << "and starts the old engine's fade";
    EXPECT_EQ(mSwap.mFadeGain[0], 1.0f);
}

TEST_F(Mixer, PartSlotsRenderIntoTheBankAndFeedTheMainEnginesInputs)
{
    Build(Copying(), 1);
    ASSERT_EQ(mRig->mManager->GetSlotCount(), 3u);
    mRig->mModule->Configure(Copying());
    ASSERT_TRUE(mRig->mManager->PutProcessorInstanceInSlot(mRig->Slot(1), 1, kMainInstrumentKey));
    auto signal = [](int64_t inSample) { return static_cast<float>((inSample * 7) % 101) / 101.0f; };
    std::vector<float> left;
    for (int block = 0; block < 4; ++block) {
        FillInput(128, signal);
        ASSERT_TRUE(Run(128));
        left.insert(left.end(), mHost.Output(0), mHost.Output(0) + 128);
    }
    // Part 1 copies the host's input into B0 and B1 one engine block late; the main engine
    // takes them as its inputs and copies them out one engine block later.
    for (size_t i = 96; i < left.size(); ++i)
        ASSERT_FLOAT_EQ(left[i], signal(static_cast<int64_t>(i) - 96)) << i;
    EXPECT_FALSE(TheMixer().GetRecord(2).mActive) << "slot 2 holds no engine";
}

TEST_F(Mixer, TheWorkerRunsPartTwoAndTheResultIsTheSameAsOnTheAudioThread)
{
    Build(Copying(4), 2);
    EXPECT_TRUE(TheMixer().HasWorker());
    mRig->mModule->Configure(Copying());
    ASSERT_TRUE(mRig->mManager->PutProcessorInstanceInSlot(mRig->Slot(1), 1, kMainInstrumentKey));
    ASSERT_TRUE(mRig->mManager->PutProcessorInstanceInSlot(mRig->Slot(2), 2, kMainInstrumentKey));
    auto signal = [](int64_t inSample) { return std::sin(static_cast<float>(inSample) * 0.01f); };
    auto render = [&](bool inParallel) {
        mSwap.mParallelParts = inParallel;
        std::vector<float> out;
        for (int block = 0; block < 40; ++block) {
            FillInput(96, signal);
            EXPECT_TRUE(Run(96));
            out.insert(out.end(), mHost.Output(0), mHost.Output(0) + 96);
        }
        return out;
    };
    const std::vector<float> serial = render(false);
    mPosition = 0;
    const std::vector<float> parallel = render(true);
    // Past the two engine blocks of latency, both runs carry the same input.
    ASSERT_EQ(serial.size(), parallel.size());
    for (size_t i = 96; i < serial.size(); ++i)
        ASSERT_EQ(serial[i], parallel[i]) << i;
    EXPECT_NE(serial[500], 0.0f);
    EXPECT_TRUE(TheMixer().GetRecord(2).mActive);
    EXPECT_GT(mRig->Fake(mRig->Slot(2)).mBlocks, 40);
    TheMixer().SetProcessing(false);
    EXPECT_FALSE(TheMixer().HasWorker());
}

TEST_F(Mixer, TheSampleRateNamesTheProcessChannelAndSetsTheServiceTick)
{
    Build(Copying());
    TheMixer().SetSampleRate(48000.0f, std::nullopt);
    EXPECT_EQ(mLog.With("PlugInsMixer : set sample rate to 48000.000000").size(), 2u);
    EXPECT_EQ(TheMixer().GetServiceTickPeriod(), 1440);
    EXPECT_EQ(TheMixer().GetTimingChannels().m_measures[0].m_name, "process@48000");
    EXPECT_EQ(TheMixer().GetTimingChannels().m_measures[7].m_name, "audio wait");
    EXPECT_EQ(TheMixer().GetTimingChannels().MeasureCount(), 13u);
    TheMixer().SetSampleRate(44100.0f, 512);
    EXPECT_EQ(TheMixer().GetServiceTickPeriod(), 1323);
    EXPECT_EQ(mRig->mManager->GetHostBlockSize(), std::optional<uint32_t>(512));
    EXPECT_EQ(mRig->Slot(0).mHandler->GetRebufferizer().GetBlockSize(), 44u);
}

TEST_F(Mixer, TheCpuLoadReachesTheControllerEveryHalfSecondOfAudio)
{
    Build(Copying());
    FillInput(128, [](int64_t) { return 0.0f; });
    // 24000 samples are reached in the 188th block of 128.
    for (int block = 0; block < 187; ++block)
        ASSERT_TRUE(Run(128));
    Data().timerCallback();
    EXPECT_TRUE(mRig->mController.DeliveriesOf(kCpuLoadParamId).empty());
    ASSERT_TRUE(Run(128));
    Data().timerCallback();
    const auto loads = mRig->mController.DeliveriesOf(kCpuLoadParamId);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].mSource, kChangeSourceEngine);
    EXPECT_GT(loads[0].mValue.GetFloat(), 0.0f);
    EXPECT_LT(loads[0].mValue.GetFloat(), 1.0f);
    EXPECT_EQ(loads[0].mValue.GetFloat(), TheMixer().GetSmoothedLoad());
}

TEST(GainRamp, FallsByTheStepPerSampleInGroupsOfFourAndStopsAtZero)
{
    alignas(16) float samples[12];
    std::fill(std::begin(samples), std::end(samples), 1.0f);
    ApplyGainRamp(samples, 11, 1.0f, 0.125f);
    for (int i = 0; i < 11; ++i)
        EXPECT_FLOAT_EQ(samples[i], std::max(0.0f, 1.0f - 0.125f * static_cast<float>(i))) << i;
    EXPECT_EQ(samples[11], 1.0f) << "nothing past the count";

    // A buffer that does not start on a 16-byte boundary: the leading group takes a whole
    // step of four.
    alignas(16) float shifted[9];
    std::fill(std::begin(shifted), std::end(shifted), 1.0f);
    ApplyGainRamp(shifted + 1, 8, 0.5f, 0.0625f);
    const float expected[8] = {0.5f, 0.4375f, 0.375f, 0.25f, 0.1875f, 0.125f, 0.0625f, 0.0f};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(shifted[i + 1], expected[i]) << i;
    // A gain above 1 is held at 1.
    alignas(16) float loud[4] = {1, 1, 1, 1};
    ApplyGainRamp(loud, 4, 2.0f, 0.5f);
    EXPECT_FLOAT_EQ(loud[0], 1.0f);
    EXPECT_FLOAT_EQ(loud[2], 1.0f);
    EXPECT_FLOAT_EQ(loud[3], 0.5f);
}

} // namespace
