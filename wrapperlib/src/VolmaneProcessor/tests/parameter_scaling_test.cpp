// Host values of item lists turned into engine values and back, and the parameter packets and
// descriptor calls of the handlers.
#include "HandlerTestSupport.h"

#include "testsupport/LogCapture.h"

#include <gtest/gtest.h>

using namespace Volmane::WrapperLib;

namespace {

ParamDescriptor ListDescriptor(const ItemList& inList, const char* inName = "Mode")
{
    ParamDescriptor descriptor;
    descriptor.mName = inName;
    descriptor.mHasItemList = true;
    descriptor.mItemList = &inList;
    return descriptor;
}

ItemList Items(size_t inCount, std::vector<int32_t> inValues = {})
{
    ItemList list;
    for (size_t i = 0; i < inCount; ++i)
        list.mItems.push_back("item" + std::to_string(i));
    list.mAutoValues = inValues.empty();
    list.mValues = std::move(inValues);
    return list;
}

struct ToEngine {
    size_t mItems;
    std::vector<int32_t> mValues;
    int32_t mEngineCount;
    float mHost;
    bool mMapped;
    float mEngine;
};

class ScaleToEngine : public testing::TestWithParam<ToEngine> {};

TEST_P(ScaleToEngine, ItemsBecomeEngineSteps)
{
    const ToEngine c = GetParam();
    testsupport::LogCapture log;
    const ItemList list = Items(c.mItems, c.mValues);
    float engine = -1.0f;
    EXPECT_EQ(PlugInHandler::ScaleParamValueToIProcessor(ListDescriptor(list), c.mHost, c.mEngineCount, engine), c.mMapped);
    EXPECT_FLOAT_EQ(engine, c.mEngine);
    EXPECT_EQ(log.With("wrong value to map").size(), c.mMapped ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScaleToEngine,
    testing::Values(ToEngine{4, {0, 1, 2, 3}, 0, 0.0f, true, 0.0f}, ToEngine{4, {0, 1, 2, 3}, 0, 0.3f, true, 1.0f / 3},
                    ToEngine{4, {0, 1, 2, 3}, 0, 0.999f, true, 1.0f}, ToEngine{4, {0, 1, 2, 3}, 0, 1.0f, true, 1.0f},
                    ToEngine{4, {0, 1, 2, 3}, 8, 1.0f, true, 3.0f / 7},
                    ToEngine{4, {0, 1, 2, 9}, 8, 1.0f, false, 1.0f}, // engine value 9 of 8
                    ToEngine{4, {}, 0, -0.5f, true, 0.0f},           // negative: item 0
                    ToEngine{2, {}, 1, 0.0f, true, 0.0f},            // a value count of 1: no division by 0
                    ToEngine{2, {}, 1, 0.9f, false, 0.9f}));

TEST(ScaleToEngine, ContinuousValuesPassUnchanged)
{
    ParamDescriptor descriptor;
    float engine = 0.0f;
    EXPECT_TRUE(PlugInHandler::ScaleParamValueToIProcessor(descriptor, 0.42f, 7, engine));
    EXPECT_FLOAT_EQ(engine, 0.42f);
    EXPECT_FLOAT_EQ(PlugInHandler::ScaleIProcessorValueToParam(descriptor, 0.42f, 7), 0.42f);
}

TEST(ScaleToHost, EngineStepsFindTheirItem)
{
    testsupport::LogCapture log;
    const ItemList list = Items(4, {0, 1, 2, 3});
    EXPECT_FLOAT_EQ(PlugInHandler::ScaleIProcessorValueToParam(ListDescriptor(list), 1.0f, 4), 1.0f); // looks for 3
    EXPECT_FLOAT_EQ(PlugInHandler::ScaleIProcessorValueToParam(ListDescriptor(list), 0.4f, 4), 1.0f / 3);
    const ItemList positions = Items(3); // values are the positions
    EXPECT_FLOAT_EQ(PlugInHandler::ScaleIProcessorValueToParam(ListDescriptor(positions), 0.5f, 0), 0.5f);
    const ItemList single = Items(1);
    EXPECT_FLOAT_EQ(PlugInHandler::ScaleIProcessorValueToParam(ListDescriptor(single), 1.0f, 0), 0.0f);
    const ItemList sparse = Items(2, {0, 5});
    EXPECT_FLOAT_EQ(PlugInHandler::ScaleIProcessorValueToParam(ListDescriptor(sparse), 0.5f, 4), 0.0f); // 2: none
    EXPECT_EQ(log.With("wrong value to map").size(), 1u);
    EXPECT_EQ(log.With("processor_int = 2").size(), 1u);
}

class Packets : public testing::Test {
protected:
    void SetUp() override
    {
        FakeEngine::Config config;
        NameParameter(config, 0, 2, "Mode", 8);
        mEngine = std::make_unique<LoadedEngine>(WL_FAKE_ENGINE_PLAIN, config);
        mHandler = std::make_unique<PlugInHandler>("fake", 27, mEngine->mFactories.mProcessorFactory.get(), nullptr);
    }
    testsupport::LogCapture mLog;
    std::unique_ptr<LoadedEngine> mEngine;
    std::unique_ptr<PlugInHandler> mHandler;
};

TEST_F(Packets, APacketCarriesTheEngineValueOfTheItem)
{
    ASSERT_TRUE(mHandler->Initialize(false));
    const ItemList list = Items(4, {0, 1, 2, 3});
    ParamDescriptor descriptor = ListDescriptor(list);
    descriptor.mProcessorParamId = 2;
    ParameterPacket packet;
    ASSERT_TRUE(mHandler->CreateParameterPacket(descriptor, 1.0f, packet));
    EXPECT_EQ(packet.mId, 2u);
    EXPECT_EQ(packet.mSampleOffset, 0);
    EXPECT_FLOAT_EQ(packet.mValue, 3.0f / 7);
}

TEST_F(Packets, AnUnmappableValueIsSentAsTheHostGaveIt)
{
    ASSERT_TRUE(mHandler->Initialize(false));
    const ItemList list = Items(4, {0, 1, 2, 9});
    ParamDescriptor descriptor = ListDescriptor(list);
    descriptor.mProcessorParamId = 2;
    ParameterPacket packet;
    EXPECT_TRUE(mHandler->CreateParameterPacket(descriptor, 1.0f, packet));
    EXPECT_FLOAT_EQ(packet.mValue, 1.0f);
    EXPECT_TRUE(mLog.With("couldnot map").empty()); // not from where packets are made
    mHandler->ReportAudioThreadEvents();
    EXPECT_EQ(mLog.With("couldnot map").size(), 1u);
}

TEST_F(Packets, UnknownParametersAndUninitialisedHandlersMakeNoPacket)
{
    ParamDescriptor descriptor;
    descriptor.mName = "Lost";
    descriptor.mProcessorParamId = 77;
    ParameterPacket packet;
    EXPECT_FALSE(mHandler->CreateParameterPacket(descriptor, 0.5f, packet));
    ASSERT_TRUE(mHandler->Initialize(false));
    EXPECT_FALSE(mHandler->CreateParameterPacket(descriptor, 0.5f, packet));
    mHandler->ReportAudioThreadEvents();
    EXPECT_EQ(mLog.With(" The Pluginhandler is not initialized ").size(), 1u);
    EXPECT_EQ(mLog.With("processor param id 77 (Lost) not found on audio engine (map size is 8) 'fake'").size(), 1u);
}

TEST_F(Packets, DescriptorCallsReachTheEngineParameterTheyName)
{
    ASSERT_TRUE(mHandler->Initialize(false));
    ParamDescriptor descriptor;
    descriptor.mProcessorParamId = 5;
    EXPECT_TRUE(mHandler->SetParameter(descriptor, 0.6f));
    EXPECT_FLOAT_EQ(FakeOf(*mHandler).mValues[5], 0.6f);
    descriptor.mProcessorParamId = 50;
    EXPECT_FALSE(mHandler->SetParameter(descriptor, 0.6f));
}

TEST(SharedParameters, ASharedValueIsAcceptedOnlyWhenBothEnginesTakeIt)
{
    FakeEngine::Config config;
    config.mPreParameterCount = 4;
    LoadedEngine engine(WL_FAKE_ENGINE_PRE, config);
    std::unique_ptr<PrePlugInHandler> shared;
    std::unique_ptr<PlugInHandler> handler = CreatePlugInHandler("main", 27, engine.mFactories, shared, nullptr);
    ASSERT_TRUE(handler->Initialize(false)); // in a transition: the pre-processor follows id 8
    ParamDescriptor descriptor;
    descriptor.mTransmission = eSharedByPreAndProcessor;
    descriptor.mProcessorParamId = 1;
    descriptor.mHasPreProcessorParamId = true;
    descriptor.mPreProcessorParamId = 9;
    EXPECT_TRUE(handler->SetParameter(descriptor, 0.3f));
    EXPECT_FLOAT_EQ(FakeOf(*handler).mValues[1], 0.3f);
    EXPECT_FLOAT_EQ(FakeOf(*shared).mValues[1], 0.3f);
    descriptor.mPreProcessorParamId = 30; // beyond the pre-processor's parameters
    EXPECT_FALSE(handler->SetParameter(descriptor, 0.4f));
    EXPECT_FLOAT_EQ(FakeOf(*handler).mValues[1], 0.4f);

    ParamDescriptor preOnly;
    preOnly.mTransmission = eSentToPreProcessor;
    preOnly.mProcessorParamId = 10;
    EXPECT_TRUE(handler->SetParameter(preOnly, 0.7f));
    EXPECT_FLOAT_EQ(FakeOf(*shared).mValues[2], 0.7f);
}

} // namespace
