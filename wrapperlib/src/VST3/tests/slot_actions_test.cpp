// The slots' actions through the controller services: the polyphony limiter's values on their
// way to the engines, the preset locks when the preset manager completes a load, the engine
// cache handed to the slot manager, the change sources from 13.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "basictools/Resources.h"
#include "jucevolmanelib/src/Preset/PresetManager.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempFolder.h"
#include "wrapperlib/src/VST3/tests/ControllerTestSupport.h"
#include "wrapperlib/src/VolmaneProcessor/PlugInsManager.h"
#include "wrapperlib/src/VolmaneProcessor/ProcessorDescriptors.h"
#include "wrapperlib/src/actions/EngineCache.h"
#include "wrapperlib/src/actions/PolyLimiter.h"
#include "wrapperlib/src/actions/PresetParametersLock.h"

using namespace controller_test;

namespace {

constexpr int32_t kPartKey = 26; // "Dunmere"

Param Listed(const std::string& inName, std::vector<std::string> inItems)
{
    Param param(inName);
    param.mItems = std::move(inItems);
    return param;
}

// The preset manager's controller face, completing loads with the services' locks.
class CompletingPresetController : public FakePresetController {
public:
    explicit CompletingPresetController(TestController& inServices) : mServices(inServices) {}
    bool RestoreLockedValues(int32_t inSlot) override { return mServices.RestoreSlotLocks(inSlot); }
    void ApplyInstrumentsToPolyphonyLimiters() override { mServices.ApplyInstrumentsToSlotPolyLimiters(); }
    void ReloadAllSamples(int32_t inSlot) override { mServices.ReloadSlotSamples(inSlot); }

private:
    TestController& mServices;
};

class SlotActionsTest : public testing::Test {
protected:
    SlotActionsTest()
    {
        MakeTable(mArray, kMainInstrumentKey, {{"Keep"}, {"Rate"}, {"Cutoff"}}, {{"Hidden"}});
        MakeTable(mArray, kPartKey, {},
                  {Listed("Poly", {"1", "2", "4", "8", "16"}), Listed("Unison", {"1", "2", "4", "8"})});
        mController.Register(0, kMainInstrumentKey);
        mController.Register(1, kPartKey);
        mController.LiveSlot(1).mInstrumentId = kPartKey;
        mController.SetInitialised(true);
        ProcessorDescriptors::GetInstance()->AddDescriptor("libmain.so", "HalvernV", true);
    }
    ~SlotActionsTest() override
    {
        mController.SetPresetManager(nullptr);
        ProcessorDescriptors::DestroyInstance();
        Volmane::Resources::DestroyInstance();
    }
    uint32_t Id(uint32_t inSlot, const std::string& inName) const { return mController.Id(inSlot, inName); }
    void LoadMain(const std::string& inBody)
    {
        mController.SetActionsFilePath(mFolder.Write("main_actions.xml", "<rootnode>" + inBody + "</rootnode>").string());
        mController.LoadActionsFile(mController.GetLiveSlotView(0), "");
    }

    testsupport::LogCapture mLog{"LogInRelease 1\n"};
    testsupport::TempFolder mFolder{"slotactions"};
    InstrumentParamDescArray mArray;
    TestController mController{mArray};
};

} // namespace

TEST_F(SlotActionsTest, TheLimitedPolyphonyReachesThePartsEngine)
{
    LoadMain("<poly_limiter slot_id=\"1\"><instrument name=\"Dunmere\" poly_param=\"Poly\" unison_param=\"Unison\" "
             "max_voices=\"8\"/></poly_limiter>");
    PolyLimiter* limiter = mController.GetSlotPolyLimiter(1);
    ASSERT_NE(limiter, nullptr);
    EXPECT_EQ(limiter->GetSourceId(), 13);
    mController.SetParamValue(eOriginHost, Id(1, "Unison"), ParamValue(1.f / 3.f)); // 2
    mController.SetParamValue(eOriginHost, Id(1, "Poly"), ParamValue(1.f));         // 16 requested
    // After a preset load the controller applies each slot's instrument to its limiter.
    mController.ApplyInstrumentsToSlotPolyLimiters();
    EXPECT_EQ(limiter->GetInstrumentId(), kPartKey);
    EXPECT_EQ(limiter->GetEffectivePolyphony(), 4);
    // The user's value stays; the part's engine gets the item of 4 voices.
    EXPECT_FLOAT_EQ(mController.Value(Id(1, "Poly")), 1.f);
    ASSERT_FALSE(mController.mEngine.FloatsOf(Id(1, "Poly")).empty());
    EXPECT_FLOAT_EQ(mController.mEngine.FloatsOf(Id(1, "Poly")).back(), 0.5f);
    // A later edit within the limit goes through as it is.
    mController.SetParamValue(eOriginHost, Id(1, "Poly"), ParamValue(0.25f));
    EXPECT_FLOAT_EQ(mController.mEngine.FloatsOf(Id(1, "Poly")).back(), 0.25f);
    // An emptied slot lets go.
    mController.ReleaseSlotPolyLimiter(1);
    EXPECT_EQ(limiter->GetInstrumentId(), 0);
}

TEST_F(SlotActionsTest, ALockedValueComesBackAndMarksThePresetModified)
{
    CompletingPresetController presetController(mController);
    Volmane::JuceVolmaneLib::PresetManager presets(&presetController);
    mController.SetPresetManager(&presets);
    LoadMain("<preset_parameters_lock lock=\"Keep\"><param name=\"Rate\"/></preset_parameters_lock>");
    mController.SetParamValue(eOriginHost, Id(0, "Keep"), ParamValue(1.f));
    mController.SetParamValue(eOriginHost, Id(0, "Rate"), ParamValue(0.3f));
    // The preset's value arrives while the slot loads, then the load completes.
    presets.SetModified(false);
    mController.LiveSlot(0).mPresetLoading.store(true);
    mController.SetParamValue(eOriginPresetLock, Id(0, "Rate"), ParamValue(0.8f));
    mController.LiveSlot(0).mPresetLoading.store(false);
    presets.CompletePresetLoad(0, true);
    EXPECT_FLOAT_EQ(mController.Value(Id(0, "Rate")), 0.3f);
    EXPECT_TRUE(presets.IsModified());
    // With the lock off the preset's value stays and the preset is not modified.
    mController.SetParamValue(eOriginHost, Id(0, "Keep"), ParamValue(0.f));
    presets.SetModified(false);
    mController.SetParamValue(eOriginPresetLock, Id(0, "Rate"), ParamValue(0.8f));
    presets.CompletePresetLoad(0, true);
    EXPECT_FLOAT_EQ(mController.Value(Id(0, "Rate")), 0.8f);
    EXPECT_FALSE(presets.IsModified());
}

TEST_F(SlotActionsTest, OnlySlot0sEngineCacheReachesTheSlotManager)
{
    PlugInsManager manager;
    EXPECT_FALSE(mController.ApplyEngineCacheTo(manager));
    mFolder.Write("res/part_actions.xml", "<rootnode><engine_cache max_count=\"9\"/></rootnode>");
    Volmane::Resources::GetInstance()->AddNewResourcesPath((mFolder / "res").string() + "/");
    mController.LoadActionsFile(mController.GetLiveSlotView(1), "part");
    ASSERT_NE(mController.GetSlotEngineCache(1), nullptr);
    EXPECT_FALSE(mController.ApplyEngineCacheTo(manager));
    EXPECT_EQ(manager.GetMaxEngineCount(), 0u);

    LoadMain("<engine_cache max_count=\"1\"/><engine_cache max_count=\"3\" smooth_transition=\"1\" "
             "transition_kind=\"switch_at_first_note\"><instrument name=\"HalvernV\" min_count=\"2\"/></engine_cache>");
    EXPECT_TRUE(mController.ApplyEngineCacheTo(manager));
    EXPECT_EQ(manager.GetMaxEngineCount(), 3u);
    EXPECT_EQ(manager.GetTransitionKind(), EngineCache::eSwitchAtFirstNote);
}

TEST_F(SlotActionsTest, EveryActionHasASourceOfItsOwn)
{
    LoadMain("<preset_parameters_lock lock=\"Keep\"><param name=\"Rate\"/></preset_parameters_lock>"
             "<param_forcer val=\"0.5\"><multiple_params param=\"Cutoff\"/></param_forcer>"
             "<poly_limiter slot_id=\"1\"/>");
    EXPECT_EQ(mController.GetSlotPolyLimiter(1)->GetSourceId(), 14);
    // The next registered controller continues the count.
    EXPECT_EQ(mController.NextChangeSource(), 15);
}
