// The product's engine and description behind the mixer, driven by VST3 process data from a
// headless host: notes sound, host automation and the controller's changes reach the engine,
// the gravity editor's command comes back through the pump, the CPU load arrives, and refused
// or held blocks are silent.
#include "ProductMixerRig.h"

#include "testsupport/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

using namespace Volmane::WrapperLib;

namespace {

class ProductMixer : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mRig.IsReady());
        ASSERT_TRUE(mRig.Settle());
    }
    // n samples of output bus 0's left channel, rendered in blocks of 128.
    std::vector<float> Render(int32_t inSamples)
    {
        std::vector<float> out;
        while (static_cast<int32_t>(out.size()) < inSamples) {
            EXPECT_TRUE(mRig.Process(128));
            out.insert(out.end(), mRig.mHost.Output(0), mRig.mHost.Output(0) + 128);
        }
        return out;
    }
    static double Rms(const std::vector<float>& inSamples)
    {
        double energy = 0.0;
        for (const float sample : inSamples)
            energy += static_cast<double>(sample) * sample;
        return std::sqrt(energy / static_cast<double>(inSamples.size()));
    }

    testsupport::LogCapture mLog{"LogInRelease 1\nprocess notice\n"};
    ProductMixerRig mRig;
};

TEST_F(ProductMixer, ANoteOnSoundsAndTheOutputStaysClean)
{
    const std::vector<float> before = Render(4800);
    EXPECT_EQ(Rms(before), 0.0);
    mRig.mHost.mEvents.NoteOn(17, 69, 0.8f);
    const std::vector<float> note = Render(24000);
    for (const float sample : note) {
        ASSERT_TRUE(std::isfinite(sample));
        ASSERT_TRUE(sample == 0.0f || std::fabs(sample) >= 1.17549435e-38f) << "no denormal";
    }
    EXPECT_GT(Rms(note), 1e-2);
    // Note and output bus: the right channel sounds too.
    double right = 0.0;
    for (int32_t i = 0; i < 128; ++i)
        right += std::fabs(mRig.mHost.Output(1)[i]);
    EXPECT_GT(right, 0.0);
}

TEST_F(ProductMixer, HostAutomationReachesTheEngineWithinTheBlock)
{
    const uint32_t tune = mRig.Id("Master_Tune");
    mRig.mHost.mChanges.Add(tune, 0, 0.25);
    mRig.mHost.mChanges.Add(tune, 100, 0.75);
    ASSERT_TRUE(mRig.Process(128));
    // Engine blocks take the automation where they start, between the host's points.
    const float between = mRig.EngineValue("Master_Tune");
    EXPECT_GT(between, 0.25f);
    EXPECT_LT(between, 0.75f);
    ASSERT_TRUE(mRig.Process(128));
    EXPECT_FLOAT_EQ(mRig.EngineValue("Master_Tune"), 0.75f);
    mRig.mHost.mChanges.Add(tune, 0, 0.125);
    ASSERT_TRUE(mRig.Process(128));
    EXPECT_FLOAT_EQ(mRig.EngineValue("Master_Tune"), 0.125f);
}

TEST_F(ProductMixer, AMessageThreadChangeReachesTheEngineInTheNextBlock)
{
    const float value = 0.6875f;
    ASSERT_TRUE(mRig.mData->PushParamDataToProcessorFromUIThread(mRig.Id("Master_Tune"), &value, sizeof value));
    EXPECT_NE(mRig.EngineValue("Master_Tune"), value) << "queued for the audio thread";
    ASSERT_TRUE(mRig.Process(128));
    EXPECT_FLOAT_EQ(mRig.EngineValue("Master_Tune"), value);
}

TEST_F(ProductMixer, TheGravityCommandComesBackAsTheGravityStateThroughThePump)
{
    const uint32_t command = mRig.Id("GravityGenerator_GUICommand");
    const uint32_t state = mRig.Id("GravityGenerator_GravityStateData");
    // Planet 9 moved to (0.5, 0.5) with size 0.6 and mass 0.5 (x in half field units).
    const std::array<float, 7> planet = {9, 2, 0, 0.25f, 0.5f, 0.3f, 0.5f};
    // The binding's own first values were answered already.
    mRig.mData->timerCallback();
    mRig.mController.ClearDeliveries();
    ASSERT_TRUE(mRig.mData->PushParamDataToProcessorFromUIThread(command, planet.data(), sizeof planet));
    ASSERT_TRUE(mRig.Process(128));
    ASSERT_TRUE(RunMessageLoopUntil([&] { return !mRig.mController.DeliveriesOf(state).empty(); }));
    const auto deliveries = mRig.mController.DeliveriesOf(state);
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].mSource, kChangeSourceEngine);
    ASSERT_EQ(deliveries[0].mValue.GetSize(), 320u);
    float layout[80];
    std::memcpy(layout, deliveries[0].mValue.GetData(), sizeof layout);
    EXPECT_FLOAT_EQ(layout[52], 0.5f);
    EXPECT_FLOAT_EQ(layout[53], 0.5f);
    EXPECT_FLOAT_EQ(layout[54], 0.6f);
    EXPECT_FLOAT_EQ(layout[55], 0.5f);
}

TEST_F(ProductMixer, TheCpuLoadArrivesAfterHalfASecondOfAudio)
{
    mRig.mData->timerCallback();
    mRig.mController.ClearDeliveries();
    // The settling blocks counted too: start from a fresh count of the half second.
    int32_t blocks = 0;
    while (mRig.mController.DeliveriesOf(kCpuLoadParamId).empty() && blocks < 400) {
        ASSERT_TRUE(mRig.Process(128));
        ++blocks;
        mRig.mData->timerCallback();
    }
    const auto loads = mRig.mController.DeliveriesOf(kCpuLoadParamId);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_LE(blocks, 188) << "at most half a second of 128-sample blocks";
    EXPECT_GT(loads[0].mValue.GetFloat(), 0.0f);
    EXPECT_LT(loads[0].mValue.GetFloat(), 1.0f);
    mRig.mController.ClearDeliveries();
    for (int32_t block = 0; block < 187; ++block)
        ASSERT_TRUE(mRig.Process(128));
    mRig.mData->timerCallback();
    EXPECT_TRUE(mRig.mController.DeliveriesOf(kCpuLoadParamId).empty());
    ASSERT_TRUE(mRig.Process(128));
    mRig.mData->timerCallback();
    EXPECT_EQ(mRig.mController.DeliveriesOf(kCpuLoadParamId).size(), 1u) << "every 188 blocks";
}

TEST_F(ProductMixer, RefusedAndHeldBlocksAreSilentWhileANoteSounds)
{
    mRig.mHost.mEvents.NoteOn(0, 60, 1.0f);
    EXPECT_GT(Rms(Render(9600)), 1e-2);
    // A block longer than the bank: silence, reported once.
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(mRig.mMixer->Process(mRig.mHost.Block(4097, 0.5f), mRig.mSwap));
        mRig.mHost.Advance();
        for (int32_t s = 0; s < 4097; ++s)
            ASSERT_EQ(mRig.mHost.Output(0)[s], 0.0f);
    }
    mRig.mData->timerCallback();
    mRig.mData->timerCallback();
    EXPECT_EQ(mLog.With("PlugInsMixer : the requested buffer period is too high : 4097").size(), 1u);
    // The controller holds the slot (replacing its engine, say): the block does not wait.
    mRig.mManager->SetSlotLocked(true, 0);
    EXPECT_FALSE(mRig.mMixer->Process(mRig.mHost.Block(128, 0.5f), mRig.mSwap));
    mRig.mHost.Advance();
    for (int32_t s = 0; s < 128; ++s)
        ASSERT_EQ(mRig.mHost.Output(0)[s], 0.0f);
    mRig.mManager->SetSlotLocked(false, 0);
    EXPECT_GT(Rms(Render(1280)), 1e-2) << "the note goes on once the slot is free";
}

} // namespace
