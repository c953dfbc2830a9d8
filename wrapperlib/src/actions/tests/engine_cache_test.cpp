// The engine-cache action: the node's values, its refusals, and its hand-over to the slot
// manager. (Pre-creating real engines with the product's own file is a test of the product.)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testsupport/LogCapture.h"
#include "wrapperlib/src/VolmaneProcessor/ProcessorDescriptors.h"
#include "wrapperlib/src/actions/EngineCache.h"
#include "wrapperlib/src/actions/tests/ActionTestSupport.h"

using namespace action_test;

namespace {

class EngineCacheTest : public testing::Test {
protected:
    EngineCacheTest()
    {
        ProcessorDescriptors::GetInstance()->AddDescriptor("libmain.so", "HalvernV", true);
        ProcessorDescriptors::GetInstance()->AddDescriptor("libpart.so", "Part", false);
        BuildTable(mArray, kMainInstrumentKey, {Continuous("Level")}, {});
        mController.SetSlot(0, kMainInstrumentKey);
    }
    ~EngineCacheTest() override
    {
        ProcessorDescriptors::DestroyInstance();
        InstrumentParamDescArray::DestroyInstance();
    }

    // The engine cache a body leaves in slot 0 (null when none), with the reading's failure.
    std::pair<const EngineCache*, std::string> Read(const std::string& inBody)
    {
        mReader.Slot().mEngineCache.reset();
        const std::string failure = mReader.Load(inBody);
        return {dynamic_cast<const EngineCache*>(mReader.Slot().mEngineCache.get()), failure};
    }

    testsupport::LogCapture mLog{"LogInRelease 1\ndescription error\n"};
    testsupport::TempFolder mFolder{"enginecache"};
    InstrumentParamDescArray& mArray = *InstrumentParamDescArray::GetInstance();
    FakeController mController{mArray};
    ActionsReader mReader{mController, mFolder};
};

} // namespace

TEST_F(EngineCacheTest, NodeValues)
{
    struct Case {
        std::string mBody;
        EngineCache::TransitionKind mKind;
        bool mWait;
        int32_t mMax;
        std::map<int32_t, std::pair<uint32_t, uint32_t>> mLimits;
    };
    const std::vector<Case> cases = {
        {"<engine_cache max_count=\"3\"><instrument name=\"HalvernV\" min_count=\"3\" max_count=\"3\"/></engine_cache>",
         EngineCache::eNoTransition, false, 3, {{0, {3, 3}}}},
        // Without smooth transitions the kind is not read at all.
        {"<engine_cache max_count=\"2\" transition_kind=\"play_both\"/>", EngineCache::eNoTransition, false, 2, {}},
        {"<engine_cache max_count=\"2\" smooth_transition=\"false\" transition_kind=\"bogus\"/>",
         EngineCache::eNoTransition, false, 2, {}},
        {"<engine_cache max_count=\"2\" smooth_transition=\"1\"/>", EngineCache::eAuto, false, 2, {}},
        {"<engine_cache max_count=\"2\" smooth_transition=\"true\" transition_kind=\"play_both\" "
         "wait_for_async_load=\"1\"/>",
         EngineCache::ePlayBoth, true, 2, {}},
        {"<engine_cache max_count=\"2\" smooth_transition=\"1\" transition_kind=\"switch_at_first_note\"/>",
         EngineCache::eSwitchAtFirstNote, false, 2, {}},
        // A name alone gives 0 and 4; a second node of the processor keeps what it omits.
        {"<engine_cache max_count=\"N * 2\"><instrument name=\"Part\"/><instrument name=\"HalvernV\" min_count=\"1\"/>"
         "<instrument name=\"HalvernV\" max_count=\"N\"/><other name=\"x\"/></engine_cache>",
         EngineCache::eNoTransition, false, 10, {{1, {0, 4}}, {0, {1, 5}}}},
    };
    for (const Case& c : cases) {
        const auto [cache, failure] = Read("<constants><double name=\"N\" value=\"5\"/></constants>" + c.mBody);
        ASSERT_EQ(failure, "") << c.mBody;
        ASSERT_NE(cache, nullptr) << c.mBody;
        EXPECT_EQ(cache->GetTransitionKind(), c.mKind) << c.mBody;
        EXPECT_EQ(cache->GetWaitForAsyncLoad(), c.mWait) << c.mBody;
        EXPECT_EQ(cache->GetMaxEngineCount(), c.mMax) << c.mBody;
        std::map<int32_t, std::pair<uint32_t, uint32_t>> limits;
        for (const auto& [index, entry] : cache->GetEngineCountLimits())
            limits[index] = {entry.mMinCount, entry.mMaxCount};
        EXPECT_EQ(limits, c.mLimits) << c.mBody;
    }
}

TEST_F(EngineCacheTest, TheSecondNodeOfASlotReplacesTheFirst)
{
    const auto [cache, failure] = Read("<engine_cache max_count=\"1\"/><engine_cache max_count=\"7\"/>");
    ASSERT_EQ(failure, "");
    EXPECT_EQ(cache->GetMaxEngineCount(), 7);
}

TEST_F(EngineCacheTest, Refusals)
{
    struct Case {
        std::string mBody;
        std::string mMessage;
    };
    const std::vector<Case> cases = {
        {"<engine_cache/>", "engine_cache: Attribute (max_count) required not defined"},
        {"<engine_cache max_count=\"1\" smooth_transition=\"1\" transition_kind=\"fade\"/>",
         "EngineCache: unknown preset transition kind: \"fade\""},
        {"<engine_cache max_count=\"1\"><instrument name=\"Nobody\"/></engine_cache>",
         "Instrument name 'Nobody' not linked to an audio processor."},
        {"<engine_cache max_count=\"1\"><instrument min_count=\"1\"/></engine_cache>",
         "Attribute (name) required not defined"},
        {"<engine_cache max_count=\"1\" smooth_transition=\"maybe\"/>", "Invalid argument for attribute"},
    };
    for (const Case& c : cases)
        EXPECT_THAT(Read(c.mBody).second, testing::HasSubstr(c.mMessage)) << c.mBody;
    // The descriptor list logs its own not-found error.
    EXPECT_EQ(mLog.With("ProcessorDescriptors: processor not found: Nobody").size(), 1u);
}

TEST_F(EngineCacheTest, TheSlotManagerTakesItsValues)
{
    const auto [cache, failure] =
        Read("<engine_cache max_count=\"3\" smooth_transition=\"1\" transition_kind=\"play_both\" "
             "wait_for_async_load=\"1\"><instrument name=\"Part\" min_count=\"2\"/></engine_cache>");
    ASSERT_EQ(failure, "");
    PlugInsManager manager;
    cache->ApplyTo(manager);
    EXPECT_EQ(manager.GetMaxEngineCount(), 3u);
    EXPECT_EQ(manager.GetTransitionKind(), EngineCache::ePlayBoth);
    EXPECT_TRUE(manager.GetWaitForAsyncLoad());
    // No library is loaded yet: nothing was created.
    EXPECT_EQ(manager.GetCache().GetCount(), 0u);
}
