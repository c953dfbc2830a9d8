// Slots of a library with a pre-processor: the shared pre-processor handler, the one identifier
// space, and values held between transitions.
#include "HandlerTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Volmane::WrapperLib;

namespace {

class MultiHandler : public testing::Test {
protected:
    void SetUp() override
    {
        FakeEngine::Config config;
        config.mParameterCount = 891;
        config.mPreParameterCount = 4; // Pre0, Pre1, Pre2, PresetLoading
        mEngine = std::make_unique<LoadedEngine>(WL_FAKE_ENGINE_PRE, config);
        ASSERT_TRUE(mEngine->mFactories.mPreProcessorFactory);
        mFirst = CreatePlugInHandler("main", 27, mEngine->mFactories, mShared, nullptr);
        ASSERT_TRUE(mFirst->Initialize(false));
    }
    void TearDown() override
    {
        mSecond.reset();
        mFirst.reset();
        mShared.reset();
        mEngine.reset();
    }
    FakeEngine::FakeProcessor& PreEngine() { return FakeOf(*mShared); }

    std::unique_ptr<LoadedEngine> mEngine;
    std::unique_ptr<PrePlugInHandler> mShared;
    std::unique_ptr<PlugInHandler> mFirst;
    std::unique_ptr<PlugInHandler> mSecond;
};

TEST_F(MultiHandler, TheFirstSlotCreatesTheSharedPreProcessorAndOthersJoinIt)
{
    ASSERT_TRUE(mShared);
    EXPECT_NE(dynamic_cast<MultiPlugInHandler*>(mFirst.get()), nullptr);
    EXPECT_TRUE(mFirst->IsInTransition());
    EXPECT_EQ(mShared->GetIdOffset(), 891u);
    EXPECT_TRUE(mShared->IsInitialized());
    EXPECT_EQ(mShared->GetPresetLoadingParam().mId, 891u + 3);

    PrePlugInHandler* shared = mShared.get();
    mSecond = CreatePlugInHandler("second", 27, mEngine->mFactories, mShared, nullptr);
    ASSERT_TRUE(mSecond->Initialize(false));
    EXPECT_EQ(mShared.get(), shared);
    EXPECT_FALSE(mSecond->IsInTransition());
    EXPECT_EQ(mEngine->mModule.Stats().mCreated.load(), 3); // two main engines, one pre-processor
}

TEST_F(MultiHandler, IdentifiersFromTheMainCountReachThePreProcessor)
{
    EXPECT_FALSE(mFirst->SetParameterPacket({890, 0, 0.3f}));
    EXPECT_FALSE(mFirst->SetParameterPacket({891, 0, 0.7f}));
    EXPECT_EQ(FakeOf(*mFirst).mSetCalls[FakeOf(*mFirst).mSetCallCount - 1].mIndex, 890u);
    const FakeEngine::FakeProcessor& pre = PreEngine();
    ASSERT_GE(pre.mSetCallCount, 1);
    EXPECT_EQ(pre.mSetCalls[pre.mSetCallCount - 1].mIndex, 0u);
    EXPECT_FLOAT_EQ(pre.mSetCalls[pre.mSetCallCount - 1].mValue, 0.7f);
    float value = 0.0f;
    ASSERT_TRUE(mFirst->GetParameter(891, value));
    EXPECT_FLOAT_EQ(value, 0.7f);
    EXPECT_TRUE(mFirst->IsPreProcessorParam(891));
    EXPECT_FALSE(mFirst->IsPreProcessorParam(890));
    EXPECT_EQ(mFirst->FindParamIdByName("Pre1").mId, 892u);
}

TEST_F(MultiHandler, ValuesHeldBetweenTransitionsArriveFramedByPresetLoading)
{
    mSecond = CreatePlugInHandler("second", 27, mEngine->mFactories, mShared, nullptr);
    ASSERT_TRUE(mSecond->Initialize(false));
    FakeEngine::FakeProcessor& pre = PreEngine();
    const int32_t before = pre.mSetCallCount;
    EXPECT_FALSE(mSecond->SetParameterPacket({892, 0, 0.1f}));
    EXPECT_FALSE(mSecond->SetParameterPacket({892, 0, 0.2f})); // replaces the held value
    EXPECT_EQ(pre.mSetCallCount, before);
    EXPECT_EQ(static_cast<MultiPlugInHandler&>(*mSecond).GetPendingValueCount(), 1u);

    mSecond->SetTransition(true);
    ASSERT_EQ(pre.mSetCallCount, before + 3);
    EXPECT_EQ(pre.mSetCalls[before].mIndex, 3u); // PresetLoading
    EXPECT_FLOAT_EQ(pre.mSetCalls[before].mValue, 1.0f);
    EXPECT_EQ(pre.mSetCalls[before + 1].mIndex, 1u);
    EXPECT_FLOAT_EQ(pre.mSetCalls[before + 1].mValue, 0.2f);
    EXPECT_EQ(pre.mSetCalls[before + 2].mIndex, 3u);
    EXPECT_FLOAT_EQ(pre.mSetCalls[before + 2].mValue, 0.0f);
    EXPECT_EQ(static_cast<MultiPlugInHandler&>(*mSecond).GetPendingValueCount(), 0u);
}

TEST_F(MultiHandler, TransitionTimeParametersGoAtOnce)
{
    mSecond = CreatePlugInHandler("second", 27, mEngine->mFactories, mShared, nullptr);
    ASSERT_TRUE(mSecond->Initialize(false));
    mSecond->AddPreProcessorTransitionParam(893);
    const int32_t before = PreEngine().mSetCallCount;
    mSecond->SetParameterPacket({893, 0, 0.9f});
    ASSERT_EQ(PreEngine().mSetCallCount, before + 1);
    EXPECT_EQ(PreEngine().mSetCalls[before].mIndex, 2u);
}

TEST_F(MultiHandler, HeldDataAreCopiesOfTheCallersBytes)
{
    mSecond = CreatePlugInHandler("second", 27, mEngine->mFactories, mShared, nullptr);
    ASSERT_TRUE(mSecond->Initialize(false));
    uint8_t bytes[4] = {1, 2, 3, 4};
    uint32_t size = sizeof bytes;
    EXPECT_TRUE(mSecond->SetDataParameter(892, bytes, size));
    std::memset(bytes, 0xee, sizeof bytes); // the caller's buffer is reused
    mSecond->SetTransition(true);
    uint8_t back[8] = {};
    uint32_t backSize = sizeof back;
    ASSERT_TRUE(mSecond->GetDataParameter(892, back, backSize));
    ASSERT_EQ(backSize, 4u);
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(back[3], 4);
}

TEST_F(MultiHandler, TriggersAreKeptByTheEngineTheyBelongTo)
{
    mFirst->AddTransitionTriggerParam(5);
    mFirst->AddTransitionTriggerParam(892);
    EXPECT_TRUE(mFirst->IsTransitionTrigger(5));
    EXPECT_FALSE(mFirst->IsTransitionTrigger(892));
    EXPECT_TRUE(mShared->IsTransitionTrigger(892));
    EXPECT_TRUE(mFirst->SetParameterPacket({892, 0, 0.5f}));
    EXPECT_TRUE(mFirst->SetParameterPacket({5, 0, 0.5f}));
}

TEST_F(MultiHandler, ThePreProcessorTableAnswersForItsTarget)
{
    EXPECT_EQ(mFirst->GetParameterInfoMap(eSentToPreProcessor).size(), 4u);
    EXPECT_EQ(mFirst->GetParameterInfoMap(eSentToProcessor).size(), 891u);
    ASSERT_TRUE(mFirst->SetUpProcessing(96000.0f));
    EXPECT_EQ(PreEngine().mSampleRate, 96000.0f);
}

TEST(PlainHandlers, ALibraryWithoutPreProcessorGivesPlainHandlers)
{
    LoadedEngine engine(WL_FAKE_ENGINE_PLAIN);
    std::unique_ptr<PrePlugInHandler> shared;
    std::unique_ptr<PlugInHandler> handler = CreatePlugInHandler("plain", 27, engine.mFactories, shared, nullptr);
    EXPECT_EQ(dynamic_cast<MultiPlugInHandler*>(handler.get()), nullptr);
    EXPECT_FALSE(shared);
    handler->SetTransition(true);
    EXPECT_FALSE(handler->IsInTransition());
}

} // namespace
