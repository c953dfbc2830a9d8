// The instrument's own actions file, read through the action factory as the plug-in reads it,
// and its engine cache at work on the real engine library: engines are pre-created on the slot
// manager's pool.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testsupport/LogCapture.h"
#include "testsupport/TempFolder.h"
#include "wrapperlib/src/VolmaneProcessor/IParametersModifier.h"
#include "wrapperlib/src/VolmaneProcessor/PlugInsManager.h"
#include "wrapperlib/src/VolmaneProcessor/ProcessorDescriptors.h"
#include "wrapperlib/src/actions/EngineCache.h"
#include "wrapperlib/src/actions/tests/ActionTestSupport.h"

using namespace action_test;

namespace {

// The slot manager's controller face: nothing to read.
class NoValues : public IParametersModifier {
public:
    std::optional<float> GetParamValue(uint32_t, const SlotParamView*) override { return {}; }
    ValueData GetParamValueData(uint32_t) override { return {}; }
    bool ShouldReadAllParams(int32_t) override { return false; }
    int32_t GetActiveSlotLayout() override { return 0; }
    int32_t GetReservedParamId(int32_t, int32_t, int32_t) override { return -1; }
    const EngineExtras* GetEngineExtras(int32_t) override { return nullptr; }
};

class ProductActions : public testing::Test {
protected:
    ProductActions()
    {
        // The engine as the description names it, from the build tree.
        ProcessorDescriptors::GetInstance()->AddDescriptor(HALVERNV_ENGINE_LIBRARY_PATH, "HalvernV", true);
        BuildTable(mArray, kMainInstrumentKey, {Continuous("Polyphony")}, {});
        mController.SetSlot(0, kMainInstrumentKey);
    }
    ~ProductActions() override
    {
        mSlots = {};
        ProcessorDescriptors::DestroyInstance();
        InstrumentParamDescArray::DestroyInstance();
    }
    void Read()
    {
        ActionContext context;
        context.mSlotIndex = 0;
        context.mDescriptorKey = kMainInstrumentKey;
        context.mController = &mController;
        context.mHost = &mController;
        context.mResolver = mController.Resolver(0);
        for (uint32_t slot = 0; slot < kSlotCount; ++slot)
            context.mSlots[slot] = &mSlots[slot];
        LoadActionsFile(HALVERNV_ACTIONS_PATH, context);
    }

    testsupport::LogCapture mLog{"LogInRelease 1\ntiming notice\ninit notice\ndescription error\n"};
    InstrumentParamDescArray& mArray = *InstrumentParamDescArray::GetInstance();
    FakeController mController{mArray};
    std::array<SlotActions, kSlotCount> mSlots;
};

} // namespace

TEST_F(ProductActions, TheFileHoldsTheEngineCacheAndNothingElse)
{
    ASSERT_NO_THROW(Read());
    const auto* cache = dynamic_cast<const EngineCache*>(mSlots[0].mEngineCache.get());
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->GetMaxEngineCount(), 3);
    ASSERT_EQ(cache->GetEngineCountLimits().count(0), 1u);
    EXPECT_EQ(cache->GetEngineCountLimits().at(0).mMinCount, 3u);
    EXPECT_EQ(cache->GetTransitionKind(), EngineCache::eNoTransition);
    for (const SlotActions& slot : mSlots) {
        EXPECT_TRUE(slot.mParamActions.empty());
        EXPECT_TRUE(slot.mPresetLocks.empty());
        EXPECT_TRUE(slot.mLinkedParams.empty());
        EXPECT_EQ(slot.mSamplesManager, nullptr);
        EXPECT_EQ(slot.mPolyLimiter, nullptr);
    }
    EXPECT_TRUE(mLog.With("[XML] Error on parse file").empty());
}

TEST_F(ProductActions, TheEngineCachePreCreatesRealEngines)
{
    ASSERT_NO_THROW(Read());
    NoValues values;
    PlugInsManager manager;
    ASSERT_TRUE(manager.Init(&values, nullptr));
    ASSERT_TRUE(manager.LoadPlugInsFactories());
    ASSERT_TRUE(manager.GetSlots()[0].IsOccupied());
    EXPECT_EQ(manager.GetCache().GetCount(), 0u);

    // Processing initialisation hands the action to the slot manager: with its libraries
    // loaded, it fills the cache on its pool at once.
    mLog.Clear();
    dynamic_cast<const EngineCache&>(*mSlots[0].mEngineCache).ApplyTo(manager);
    EXPECT_EQ(manager.GetCache().CountOf(0), 2u);
    EXPECT_EQ(manager.CountEnginesOf(0), 3u);
    EXPECT_EQ(mLog.With("Create 2 engines in cache").size(), 1u);
    for (const PlugInsManager::PluginCache::Entry* entry : manager.GetCache().GetOrder())
        EXPECT_NE(entry->second.mHandler->GetProcessor(), nullptr);
}
