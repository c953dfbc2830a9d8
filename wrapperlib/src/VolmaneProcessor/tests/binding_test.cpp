// Binding a slot's parameters to a fake engine: identifiers recorded in the descriptors, the
// first values sent, the reserved parameters an engine may lack, and the read-back of engine
// values.
#include "ManagerTestSupport.h"

#include "wrapperlib/src/VolmaneProcessor/SlotParamView.h"
#include "wrapperlib/src/Params/InstrumentParamDescArray.h"
#include "wrapperlib/src/Params/ParamIds.h"

#include "testsupport/LogCapture.h"
#include "testsupport/ScopedEnv.h"

#include <gtest/gtest.h>

#include <map>

using namespace Volmane::WrapperLib;

namespace {

constexpr int32_t kKey = 27;

class Binding : public testing::Test {
protected:
    // Host parameters: 0 Cutoff, 1 Mode (4 items), 2 Missing (not in the engine), 3 Other
    // (another processor's), 4 the all-sounds-off helper, 5 Zero (engine parameter 0, read back),
    // then inFillers more; internal ones: 0 PresetLoading, 1 Data.
    void Build(int32_t inFillers = 0)
    {
        InstrumentParamDesc& table = InstrumentParamDescArray::GetInstance()->CreateSlot(kKey);
        ItemList& items = table.CreateItemList();
        for (int i = 0; i < 4; ++i) {
            items.mItems.push_back("m" + std::to_string(i));
            items.mValues.push_back(i);
        }
        items.mAutoValues = false;
        uint32_t host = 0;
        auto addHost = [&](const char* inName, const char* inEngineName, float inDefault) -> ParamDescriptor& {
            ParamDescriptor descriptor;
            descriptor.mName = inName;
            descriptor.mProcessorId = 0;
            descriptor.mProcessorParamName = inEngineName;
            descriptor.mDefaultValue = ParamValue(inDefault);
            table.AddDescriptor(descriptor, host++);
            return table.GetDescriptorForVolmaneMandatoryParameter(host - 1);
        };
        addHost("Cutoff", "Param1", 0.25f);
        ParamDescriptor& mode = addHost("Mode", "Mode", 1.0f);
        mode.mHasItemList = true;
        mode.mItemList = &items;
        addHost("Missing", "NoSuch", 0.5f);
        addHost("Other", "Param4", 0.5f).mProcessorId = 1;
        addHost("VST3_CtrlAllSoundsOff", "Panic", 0.0f);
        addHost("Zero", "Param0", 0.75f).mEngineListener = true;
        for (int32_t i = 0; i < inFillers; ++i)
            addHost(("Filler" + std::to_string(i)).c_str(), "Param7", 0.5f);
        ParamDescriptor loading;
        loading.mName = "PresetLoading";
        loading.mProcessorId = 0;
        loading.mProcessorParamName = "PresetLoading";
        table.AddDescriptor(loading, kInternalParamBit | 0);
        ParamDescriptor data;
        data.mName = "Data";
        data.mProcessorId = 0;
        data.mProcessorParamName = "Param3";
        const uint8_t bytes[3] = {7, 8, 9};
        data.mDefaultValue = ParamValue(bytes, 3);
        table.AddDescriptor(data, kInternalParamBit | 1);
        table.UpdateIndexes();

        mParameters = std::make_unique<SlotParameters>(table, kKey);
        mController.mView = &View();
        mController.mPresetLoadingId = static_cast<int32_t>(MakeGlobalParamId(0, kInternalParamBit | 0));

        FakeEngine::Config config;
        NameParameter(config, 0, 2, "Mode", 4);
        NameParameter(config, 1, 5, "Panic");
        NameParameter(config, 2, 6, "PresetLoading");
        mModule = std::make_unique<FakeEngineModule>(WL_FAKE_ENGINE_PLAIN, config);
        mDescriptors->AddDescriptor(WL_FAKE_ENGINE_PLAIN, "main", true);
        mManager = std::make_unique<PlugInsManager>();
        ASSERT_TRUE(mManager->Init(&mController, nullptr));
        ASSERT_TRUE(mManager->LoadPlugInsFactories());
    }
    void TearDown() override
    {
        mManager.reset();
        mModule.reset();
        InstrumentParamDescArray::DestroyInstance();
    }
    PlugInSlot& Slot() { return mManager->GetSlots()[0]; }
    FakeEngine::FakeProcessor& Engine() { return FakeOf(*Slot().mHandler); }
    const InstrumentParamDesc& Table() { return InstrumentParamDescArray::GetInstance()->GetSlot(kKey); }
    const SlotParamView& View() const { return mParameters->mView; }
    InternalParam& Host(size_t inIndex) { return *mParameters->mHost[inIndex]; }
    bool Bind() { return mManager->BindVst3ToEngineParameters(Slot(), false, View(), {}); }

    testsupport::TempHome mHome;
    testsupport::LogCapture mLog{"LogInRelease 1\nparameters notice\n"};
    FreshDescriptors mDescriptors;
    ValueController mController;
    std::unique_ptr<SlotParameters> mParameters;
    std::unique_ptr<FakeEngineModule> mModule;
    std::unique_ptr<PlugInsManager> mManager;
};

TEST_F(Binding, EngineIdentifiersAndCurrentValuesReachTheEngine)
{
    Build();
    Host(0).SetValueSilently(ParamValue(0.8f));
    ASSERT_TRUE(Bind());
    EXPECT_EQ(mLog.With("[XML] Binding between vst3 and engine parameters OK").size(), 1u);
    EXPECT_EQ(Table().GetDescriptor(0).mProcessorParamId, 1u);
    EXPECT_EQ(Table().GetDescriptor(1).mProcessorParamId, 2u);
    EXPECT_EQ(Table().GetDescriptor(5).mProcessorParamId, 0u);
    EXPECT_EQ(Table().GetDescriptor(3).mProcessorParamId, static_cast<uint32_t>(-1)); // another processor's
    FakeEngine::FakeProcessor& engine = Engine();
    EXPECT_FLOAT_EQ(engine.mValues[1], 0.8f);
    EXPECT_FLOAT_EQ(engine.mValues[2], 1.0f); // the last of 4 items, 4 engine steps
    EXPECT_FLOAT_EQ(engine.mValues[0], 0.75f);
    uint8_t bytes[8] = {};
    uint32_t size = sizeof bytes;
    ASSERT_TRUE(Slot().mHandler->GetProcessor()->GetDataParameter(3, bytes, &size));
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(bytes[2], 9);
    // The engine saw one warm-up call of its oldest process operation.
    EXPECT_EQ(engine.mLastOperation, 1);
}

TEST_F(Binding, ValuesAreFramedByPresetLoadingAndAllSoundsOffIsPulsed)
{
    Build();
    ASSERT_TRUE(Bind());
    const FakeEngine::FakeProcessor& engine = Engine();
    ASSERT_GE(engine.mSetCallCount, 4);
    EXPECT_EQ(engine.mSetCalls[0].mIndex, 6u);
    EXPECT_FLOAT_EQ(engine.mSetCalls[0].mValue, 1.0f);
    EXPECT_EQ(engine.mSetCalls[1].mIndex, 5u);
    EXPECT_FLOAT_EQ(engine.mSetCalls[1].mValue, 1.0f);
    EXPECT_EQ(engine.mSetCalls[2].mIndex, 5u);
    EXPECT_FLOAT_EQ(engine.mSetCalls[2].mValue, 0.0f);
    EXPECT_EQ(engine.mSetCalls[engine.mSetCallCount - 1].mIndex, 6u);
    EXPECT_FLOAT_EQ(engine.mSetCalls[engine.mSetCallCount - 1].mValue, 0.0f);
    // The descriptor named after the engine's "PresetLoading" is never transmitted itself.
    EXPECT_EQ(Table().GetInternalParamDescriptors()[0].mTransmission, eNotTransmitted);
}

TEST_F(Binding, AReservedParameterTheEngineLacksIsNoLongerTransmitted)
{
    Build();
    ASSERT_TRUE(Bind());
    EXPECT_EQ(Table().GetDescriptor(2).mTransmission, eNotTransmitted);
    EXPECT_TRUE(mLog.With("not found in the engine").empty());
}

TEST_F(Binding, AnyOtherMissingParameterFailsTheBindingButTheValuesAreStillSent)
{
    Build(100); // "Missing" lies more than 94 places before the end of the host list
    Host(0).SetValueSilently(ParamValue(0.6f));
    EXPECT_FALSE(Bind());
    EXPECT_EQ(mLog.With("param `NoSuch` not found in the engine `Fake Engine`. Meaning VST not recognized").size(), 1u);
    EXPECT_EQ(mLog.With("[XML] Binding between vst3 and engine parameters FAILED for slot 0").size(), 1u);
    EXPECT_FLOAT_EQ(Engine().mValues[1], 0.6f);
    // Bound once: a second binding of the same engine only sends the values again.
    Host(0).SetValueSilently(ParamValue(0.3f));
    EXPECT_TRUE(Bind());
    EXPECT_EQ(mLog.With("not found in the engine").size(), 1u);
    EXPECT_FLOAT_EQ(Engine().mValues[1], 0.3f);
}

TEST_F(Binding, LoadOptimisedParametersAreResentOnlyWhenChangedOrInATransition)
{
    Build();
    InstrumentParamDesc& table = InstrumentParamDescArray::GetInstance()->GetSlot(kKey);
    table.GetDescriptorForVolmaneMandatoryParameter(0).mFlags |= eParamOptimizeLoad;
    table.UpdateIndexes();
    ASSERT_TRUE(Bind());
    Engine().mValues[1] = 0.11f;
    ASSERT_TRUE(Bind());
    EXPECT_FLOAT_EQ(Engine().mValues[1], 0.11f); // unchanged, no transition: not resent
    mManager->SetTransitionKind(2);
    ASSERT_TRUE(Bind());
    EXPECT_FLOAT_EQ(Engine().mValues[1], 0.25f);
    mManager->SetTransitionKind(0);
    Engine().mValues[1] = 0.11f;
    Host(0).SetValue(ParamValue(0.5f), 0, false); // marks it changed
    ASSERT_TRUE(Bind());
    EXPECT_FLOAT_EQ(Engine().mValues[1], 0.5f);
}

TEST_F(Binding, ExtraValuesOfTheControllerComeLast)
{
    Build();
    mController.mExtras.mValues[0] = {MakeGlobalParamId(0, 0), 0.9f, true};
    ASSERT_TRUE(Bind());
    const FakeEngine::FakeProcessor& engine = Engine();
    int32_t lastCutoff = -1;
    for (int32_t i = 0; i < engine.mSetCallCount; ++i) {
        if (engine.mSetCalls[i].mIndex == 1)
            lastCutoff = i;
    }
    ASSERT_GE(lastCutoff, 0);
    EXPECT_FLOAT_EQ(engine.mSetCalls[lastCutoff].mValue, 0.9f);
    EXPECT_FLOAT_EQ(engine.mValues[1], 0.9f);
}

TEST_F(Binding, EngineParameterZeroIsReadBackForTheController)
{
    Build();
    ASSERT_TRUE(Bind());
    ASSERT_EQ(mManager->GetParamShownTables()[0].mSaved.size(), 1u);
    EXPECT_EQ(mManager->GetParamShownTables()[0].mSaved[0].mEngineId, 0);
    Engine().mValues[0] = 0.125f; // the engine moved it
    EXPECT_TRUE(mManager->ReadEngineValues(0));
    EXPECT_FALSE(mManager->ReadEngineValues(1));
    ASSERT_TRUE(mManager->TakeEngineValues());
    EXPECT_FALSE(mManager->TakeEngineValues()); // nothing new
    const ParamReadbackEntry& entry = mManager->GetParamShownTables()[0].mSaved[0];
    EXPECT_EQ(entry.mLocalId, 5);
    EXPECT_FLOAT_EQ(entry.mValue.GetFloat(), 0.125f);
}

TEST_F(Binding, AnEmptySlotBindsTrivially)
{
    Build();
    PlugInSlot empty;
    EXPECT_TRUE(mManager->BindVst3ToEngineParameters(empty, false, View(), {}));
    EXPECT_FALSE(mManager->InitBindingParamId(Slot(), 0, 5, 0, Table().GetDescriptor(0),
                                              InstrumentParamDescArray::GetInstance()->GetSlot(kKey), View()));
    EXPECT_EQ(mLog.With("InitBindingParamId: slot id out of range: 5").size(), 1u);
}

} // namespace
