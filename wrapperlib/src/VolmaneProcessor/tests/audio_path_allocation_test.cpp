// What runs on the audio thread allocates nothing: a host block through the handler (with
// automation, MIDI and engine outputs), parameter packets, the slot guards and the read-back.
#include "ManagerTestSupport.h"

#include "testsupport/AllocationCounter.h"
#include "testsupport/ScopedEnv.h"

#include <gtest/gtest.h>

using namespace Volmane::WrapperLib;

namespace {

void Fill(ProcessDataWithBuffers& ioRecord, int32_t inSamples)
{
    ioRecord.mParameterChanges.mCount = 0;
    for (uint32_t p = 0; p < 8; ++p) {
        ioRecord.mParameterChanges.mChanges[ioRecord.mParameterChanges.mCount++] = {p, 0, 0.1f};
        ioRecord.mParameterChanges.mChanges[ioRecord.mParameterChanges.mCount++] = {p, inSamples - 1, 0.9f};
    }
    ioRecord.mMidiInput.mCount = 0;
    for (int32_t i = 0; i < 16; ++i)
        ioRecord.mMidiInput.mEvents[ioRecord.mMidiInput.mCount++] = {{0x90, 60, 100, 0}, i * 7, 3};
}

TEST(AudioPath, AHostBlockThroughTheHandlerAllocatesNothing)
{
    for (const int32_t level : {9, 6, 1}) {
        FakeEngine::Config config = ConfigWithLevel(level);
        config.mOutputPacketsPerBlock = 5000;
        config.mOutputEventsPerCall = 1500;
        config.mOutputMessagesPerCall = 3;
        config.mMidiOutputSlots = 2;
        LoadedEngine engine(WL_FAKE_ENGINE_PLAIN, config);
        PlugInHandler handler("fake", 27, engine.mFactories.mProcessorFactory.get(), nullptr);
        ASSERT_TRUE(handler.Initialize(false));
        ASSERT_TRUE(handler.SetUpProcessing(48000.0f));
        HostRecord host(128);
        host.mRecord.mNbSlotMidiOutputs = 2;
        Fill(host.mRecord, 128);
        ASSERT_TRUE(handler.Process(host.mRecord)); // the first block may set up what it keeps
        for (const int32_t samples : {128, 100, 7, 512}) {
            host.mRecord.mNbSamples = samples;
            Fill(host.mRecord, samples);
            testsupport::ScopedAllocationCounter counter;
            EXPECT_TRUE(handler.Process(host.mRecord));
            ParameterPacket packet;
            ParamDescriptor descriptor;
            descriptor.mProcessorParamId = 3;
            handler.CreateParameterPacket(descriptor, 0.5f, packet);
            handler.SetParameterPacket(packet);
            handler.UpdateAsyncLoadState();
            EXPECT_EQ(counter.Count(), 0) << "level " << level << ", " << samples << " samples";
        }
    }
}

TEST(AudioPath, GuardsAndReadBackAllocateNothing)
{
    testsupport::TempHome home;
    FreshDescriptors descriptors;
    FakeEngineModule module(WL_FAKE_ENGINE_PLAIN);
    descriptors->AddDescriptor(WL_FAKE_ENGINE_PLAIN, "main", true);
    SilentController controller;
    PlugInsManager manager;
    ASSERT_TRUE(manager.Init(&controller, nullptr));
    ASSERT_TRUE(manager.LoadPlugInsFactories());
    testsupport::ScopedAllocationCounter counter;
    for (int i = 0; i < 10; ++i) {
        if (manager.TryAcquireSlot(0))
            manager.ReleaseSlot(0);
        manager.ReadEngineValues(0);
    }
    EXPECT_EQ(counter.Count(), 0);
}

} // namespace
